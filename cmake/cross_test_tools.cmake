# What the tests of a Windows cross build need from the build host: the
# GoogleTest sources, built for the target, and the Wine loader that runs the
# test programs. Both are looked for where distributions install them; name
# another place with -DSTACKSHOT_GOOGLETEST_SOURCE=DIR or -DSTACKSHOT_WINE=PATH.

find_path(STACKSHOT_GOOGLETEST_SOURCE googletest/include/gtest/gtest.h
  HINTS /usr/src/googletest /usr/local/src/googletest
  NO_CMAKE_FIND_ROOT_PATH)
if(NOT STACKSHOT_GOOGLETEST_SOURCE)
  message(FATAL_ERROR "GoogleTest sources not found (Debian: libgtest-dev, which installs "
                      "/usr/src/googletest); pass -DSTACKSHOT_GOOGLETEST_SOURCE=DIR or "
                      "-DSTACKSHOT_TESTS=OFF")
endif()

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  # Debian's wine64 package keeps its loader off PATH, in /usr/lib/wine.
  find_program(STACKSHOT_WINE NAMES wine64 wine
    HINTS /usr/lib/wine /usr/lib64/wine /opt/wine-stable/bin
    NO_CMAKE_FIND_ROOT_PATH)
  if(NOT STACKSHOT_WINE)
    message(FATAL_ERROR "Wine not found, and the cross-built tests run under it (Debian: wine64); "
                        "pass -DSTACKSHOT_WINE=PATH or -DSTACKSHOT_TESTS=OFF")
  endif()
  # The tests get a Wine prefix of their own inside the build folder; the
  # form [env VAR=VALUE...;]WINE is what tests/windows starts its session with.
  set(CMAKE_CROSSCOMPILING_EMULATOR env;WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;${STACKSHOT_WINE})
endif()

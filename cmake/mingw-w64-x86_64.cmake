# Cross build for 64-bit Windows with Debian's mingw-w64 compilers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(STACKSHOT_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model: with the win32 one, gcc 12's library has no
# std::mutex, which GoogleTest needs. The tool itself starts no threads, and
# the static link keeps the thread library inside the .exe.
set(CMAKE_C_COMPILER ${STACKSHOT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${STACKSHOT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${STACKSHOT_MINGW_PREFIX}-windres)

# Libraries and headers come from the mingw sysroot only; programs such as
# the code generators still come from the build host.
set(CMAKE_FIND_ROOT_PATH /usr/${STACKSHOT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The usual hardening of a Linux release build, as Debian's own packages get
# it: fortified libc calls, a stack protector and stack-clash probes, and a
# relocation table that is read-only once the program has started.
#
# Not for the sanitizer and fuzzer builds: their interceptors and the
# fortified calls get in each other's way. _FORTIFY_SOURCE needs an optimised
# build (glibc warns without one), so it goes only on optimised configurations.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
   AND NOT STACKSHOT_SANITIZE AND NOT STACKSHOT_FUZZ)
  set(optimised_configs $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  # A compiler that defines _FORTIFY_SOURCE itself would warn about the redefinition.
  add_compile_options(
    $<${optimised_configs}:-U_FORTIFY_SOURCE>
    $<${optimised_configs}:-D_FORTIFY_SOURCE=2>
    -fstack-protector-strong
    -fstack-clash-protection)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

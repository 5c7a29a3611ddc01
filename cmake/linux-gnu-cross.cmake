# Shared part of the cross-compiling toolchain files: Debian's or Ubuntu's cross
# compilers for CMAKE_SYSTEM_PROCESSOR (package g++-<processor>-linux-gnu), with
# G7231_RUNNER (a command list) running what the build and ctest run, and
# G7231_RUNNER_ARGV0 its option that sets the program's name (argv[0]).
# Libraries for the target (GoogleTest for the tests) are looked for under
# /usr/<processor>-linux-gnu and any directory given in CMAKE_FIND_ROOT_PATH,
# and pkg-config packages (nettle for the tests) under G7231_TARGET_PACKAGES, a
# folder into which Debian's packages for the target were unpacked (dpkg -x):
# installed, they would bring a second C library for the target beside the
# cross compiler's, which the emulator would then load.
set(CMAKE_SYSTEM_NAME Linux)
set(G7231_TARGET ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)
set(G7231_TARGET_ROOT /usr/${G7231_TARGET})

set(CMAKE_C_COMPILER ${G7231_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${G7231_TARGET}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR ${G7231_RUNNER})

list(APPEND CMAKE_FIND_ROOT_PATH ${G7231_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reports the target's packages only, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${G7231_TARGET}/pkgconfig:${G7231_TARGET_ROOT}/lib/pkgconfig)
# try_compile reads this file again, with the folder handed on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES G7231_TARGET_PACKAGES)
if(G7231_TARGET_PACKAGES)
  list(APPEND CMAKE_FIND_ROOT_PATH ${G7231_TARGET_PACKAGES})
  set(ENV{PKG_CONFIG_LIBDIR} ${G7231_TARGET_PACKAGES}/usr/lib/${G7231_TARGET}/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${G7231_TARGET_PACKAGES})
endif()

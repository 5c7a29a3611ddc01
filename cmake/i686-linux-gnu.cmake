# Cross-compiles for 32-bit x86 Linux (package g++-i686-linux-gnu) on an x86-64
# machine, which runs the tests itself through the target's dynamic loader
# (qemu-i386 hangs in programs that fork or start threads):
#
#   cmake -S . -B build-i686 --toolchain cmake/i686-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(G7231_RUNNER /usr/i686-linux-gnu/lib/ld-linux.so.2 --library-path /usr/i686-linux-gnu/lib)
set(G7231_RUNNER_ARGV0 --argv0)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

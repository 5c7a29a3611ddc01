# Cross-compiles for 64-bit Arm Linux and runs the tests under qemu-user
# (packages g++-aarch64-linux-gnu, qemu-user):
#
#   cmake -S . -B build-aarch64 --toolchain cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(G7231_RUNNER qemu-aarch64 -L /usr/aarch64-linux-gnu)
set(G7231_RUNNER_ARGV0 -0)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

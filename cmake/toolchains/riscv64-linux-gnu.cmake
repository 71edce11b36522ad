# SPDX-License-Identifier: MIT
# Cross build for riscv64 with Debian's g++-riscv64-linux-gnu; tests run under qemu-riscv64.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(VORAD_CROSS_TRIPLE riscv64-linux-gnu)
set(VORAD_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

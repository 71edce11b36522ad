# SPDX-License-Identifier: MIT
# Shared part of the toolchain files for Debian's cross compilers. The including file
# sets VORAD_CROSS_TRIPLE (the GNU triple, e.g. aarch64-linux-gnu), VORAD_CROSS_QEMU
# (the qemu-user program for that architecture) and CMAKE_SYSTEM_PROCESSOR.
#
# Debian's cross g++ finds the target's headers and libraries in /usr/<triple> by
# itself (it is built with --with-sysroot=/), so the compiler gets no --sysroot;
# /usr/<triple> is the root CMake searches for the target's libraries and packages,
# and the library path qemu loads the target's dynamic loader and libraries from.
set(CMAKE_SYSTEM_NAME Linux)

set(VORAD_CROSS_ROOT /usr/${VORAD_CROSS_TRIPLE})
set(CMAKE_C_COMPILER ${VORAD_CROSS_TRIPLE}-gcc-12)
set(CMAKE_CXX_COMPILER ${VORAD_CROSS_TRIPLE}-g++-12)
foreach(tool AR RANLIB NM OBJCOPY OBJDUMP READELF STRIP)
    string(TOLOWER ${tool} program)
    find_program(CMAKE_${tool} ${VORAD_CROSS_TRIPLE}-${program} REQUIRED)
endforeach()

set(CMAKE_FIND_ROOT_PATH ${VORAD_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Target programs (tests, test discovery, examples) run under qemu-user.
find_program(VORAD_CROSS_QEMU_PATH ${VORAD_CROSS_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VORAD_CROSS_QEMU_PATH} -L ${VORAD_CROSS_ROOT})

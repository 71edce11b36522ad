#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the consumer program against an installed VORAD twice, once through
# find_package(Vorad) and once through pkg-config, and runs both.
#
#   tests/consumer/build.sh PREFIX LIBDIR WORK_DIR [CXX_COMPILER]
#
# PREFIX is the installed tree, LIBDIR its library directory (with pkgconfig/vorad.pc).
# Where LIBDIR has no libvorad.so, pkg-config gives the static link. Without
# CXX_COMPILER, CMake picks its compiler as usual and pkg-config's build uses $CXX
# (default g++). A build's output is shown only when it fails.
set -euo pipefail

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
    echo "usage: $0 PREFIX LIBDIR WORK_DIR [CXX_COMPILER]" >&2
    exit 2
fi
consumer_dir=$(cd "$(dirname "$0")" && pwd)
prefix=$1
libdir=$2
work=$3
cxx=${4:-${CXX:-g++}}
compiler=()
if [ $# -eq 4 ]; then
    compiler=(-DCMAKE_CXX_COMPILER="$4")
fi
generator=()
if command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi
pkg_static=()
if [ ! -e "$libdir/libvorad.so" ]; then
    pkg_static=(--static)
fi
warnings=(-Wall -Wextra -Wpedantic -Werror)

step() { echo "consumer: $*"; }
# quietly COMMAND...: runs COMMAND, showing its output only when it fails.
quietly() {
    if ! "$@" >"$work/step.log" 2>&1; then
        cat "$work/step.log" >&2
        echo "consumer: '$*' failed" >&2
        exit 1
    fi
}
mkdir -p "$work"

step "building with find_package(Vorad)"
quietly cmake -S "$consumer_dir" -B "$work/with-cmake" "${generator[@]}" "${compiler[@]}" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="${warnings[*]}"
quietly cmake --build "$work/with-cmake"
"$work/with-cmake/vorad_consumer"

step "building with pkg-config"
# Word splitting of pkg-config's output is intended.
# shellcheck disable=SC2046
quietly "$cxx" -std=c++17 "${warnings[@]}" "$consumer_dir/main.cpp" -o "$work/with-pkg-config" \
    $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config "${pkg_static[@]}" --cflags --libs vorad) \
    -Wl,-rpath,"$libdir"
"$work/with-pkg-config"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the consumer program against an installed VORAD twice, once through
# find_package(Vorad) and once through pkg-config, and runs both. Then builds the
# string-table sample (examples/string_tables) through the installed package's
# vorad_add_string_tables and vorad-stringtable, and runs it in German; without
# windres and the Windows headers that part is skipped, saying so.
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

sample_dir=$consumer_dir/../../examples/string_tables
if command -v x86_64-w64-mingw32-windres >/dev/null && [ -f /usr/share/mingw-w64/include/windows.h ]; then
    step "building the string-table sample with vorad_add_string_tables"
    quietly cmake -S "$sample_dir" -B "$work/string-tables" "${generator[@]}" "${compiler[@]}" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="${warnings[*]}" \
        -DCMAKE_BUILD_RPATH="$libdir"
    quietly cmake --build "$work/string-tables"
    LANG=de_DE.UTF-8 LC_ALL='' LC_MESSAGES='' "$work/string-tables/string_tables" >"$work/string-tables.txt"
    if ! cmp -s "$work/string-tables.txt" "$sample_dir/expected/de_DE.UTF-8.txt"; then
        diff "$sample_dir/expected/de_DE.UTF-8.txt" "$work/string-tables.txt" >&2 || true
        echo "consumer: the string-table sample printed the wrong German strings" >&2
        exit 1
    fi
else
    step "string-table sample skipped: needs x86_64-w64-mingw32-windres (package" \
        "binutils-mingw-w64-x86-64) and windows.h (package mingw-w64-x86-64-dev)"
fi

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the library into a temporary prefix, checks the installed tree and builds
# the consumer program against it twice, once through find_package(Vorad) and once
# through pkg-config (build.sh), then runs both.
#
#   tests/consumer/run.sh [--static] [BUILD_DIR]
#
# BUILD_DIR: an existing, configured build directory to build and install (its
# BUILD_SHARED_LIBS setting decides the library kind). Without it the library is
# configured afresh in the temporary directory, shared, or static with --static.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
shared=ON
build_dir=
for arg in "$@"; do
    case "$arg" in
    --static) shared=OFF ;;
    -*)
        echo "usage: $0 [--static] [BUILD_DIR]" >&2
        exit 2
        ;;
    *) build_dir=$(cd "$arg" && pwd) ;;
    esac
done
jobs=${VORAD_JOBS:-8}
generator=()
if command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vorad-consumer.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

step() { echo "consumer: $*"; }

if [ -n "$build_dir" ]; then
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        echo "consumer: $build_dir is not a configured build directory" >&2
        exit 2
    fi
    step "building $build_dir"
    cmake --build "$build_dir" -j "$jobs" >/dev/null
else
    build_dir=$work/build
    step "configuring the library (BUILD_SHARED_LIBS=$shared)"
    cmake -S "$source_dir" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=$shared -DVORAD_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build_dir" -j "$jobs" >/dev/null
fi

step "installing into a temporary prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

# The installed tree: every public header, the library under its versioned names,
# the CMake package and the pkg-config file.
pc_file=$(find "$prefix" -name vorad.pc -path '*/pkgconfig/*')
config_file=$(find "$prefix" -name VoradConfig.cmake -path '*/cmake/Vorad/*')
if [ -z "$pc_file" ] || [ -z "$config_file" ] || [ ! -f "${config_file%/*}/VoradConfigVersion.cmake" ]; then
    echo "consumer: the CMake package or vorad.pc was not installed" >&2
    exit 1
fi
libdir=${pc_file%/pkgconfig/vorad.pc}
for header in "$source_dir"/include/vorad/*.h; do
    if [ ! -f "$prefix/include/vorad/${header##*/}" ]; then
        echo "consumer: header ${header##*/} was not installed" >&2
        exit 1
    fi
done
if [ -e "$libdir/libvorad.so" ]; then
    major=$(sed -n 's/^Version: \([0-9]*\).*/\1/p' "$pc_file")
    soname=$(readelf -d "$libdir/libvorad.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    if [ "$soname" != "libvorad.so.$major" ] || [ ! -f "$libdir/$soname" ]; then
        echo "consumer: installed libvorad.so has SONAME '$soname', expected libvorad.so.$major" >&2
        exit 1
    fi
    step "shared library $soname installed"
elif [ -f "$libdir/libvorad.a" ]; then
    step "static library installed"
else
    echo "consumer: no libvorad.so or libvorad.a in $libdir" >&2
    exit 1
fi
# The string-table step: its CMake function, its tool and the tool's manual page.
for file in "${config_file%/*}/VoradStringTables.cmake" "$prefix/bin/vorad-stringtable" \
    "$prefix/share/man/man1/vorad-stringtable.1"; do
    if [ ! -f "$file" ]; then
        echo "consumer: ${file#"$prefix"/} was not installed" >&2
        exit 1
    fi
done
# An installed tool must find the installed library.
for tool in "$prefix"/bin/*; do
    [ -x "$tool" ] || continue
    deps=$(ldd "$tool")
    if grep -q 'not found' <<<"$deps"; then
        echo "consumer: ${tool##*/} does not find its libraries:" >&2
        echo "$deps" >&2
        exit 1
    fi
    step "tool ${tool##*/} installed"
done

"$source_dir/tests/consumer/build.sh" "$prefix" "$libdir" "$work/consumer"

step "passed"

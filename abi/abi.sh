#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The ABI baselines of libvorad.so.1, one per architecture, written and checked with
# libabigail (Debian's abigail-tools). Run through abi/update and abi/check.
#
#   abi/abi.sh update [ARCH...]             write abi/libvorad.so.1.<ARCH>.abi, and
#                                           with x86_64 debian/libvorad1.symbols
#   abi/abi.sh check [ARCH...]              compare fresh builds with the baselines
#   abi/abi.sh check-library ARCH LIBRARY   compare a built library with ARCH's baseline
#
# ARCH is x86_64 (native) or aarch64 (the cross build's toolchain); without one,
# both. Each is built from this tree in build/abi-<ARCH>: g++, RelWithDebInfo (the
# baseline needs debug information), the library target only. The baseline holds
# every exported symbol and every type reachable from one, so a change to a type
# that a public class holds by value shows too.
#
# check fails on any difference: a removed or changed symbol, a changed size or
# layout of a public class or a changed vtable (abidiff: incompatible change), and
# also an added symbol, which is accepted only by writing the baseline anew.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
abi_dir=$source_dir/abi
all_arches=(x86_64 aarch64)
soname=libvorad.so.1

usage() {
    sed -n 's/^#   abi\/abi.sh /  abi\/abi.sh /p' "$0" >&2
    exit 2
}
fail() {
    echo "abi: $*" >&2
    exit 1
}
for tool in abidw abidiff; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (package abigail-tools)"
done

baseline() { echo "$abi_dir/$soname.$1.abi"; }

# build ARCH: builds the library for ARCH; prints its path.
build() {
    local arch=$1 build_dir=$source_dir/build/abi-$1 toolchain=()
    case "$arch" in
    x86_64) ;;
    aarch64) toolchain=(--toolchain "$source_dir/cmake/toolchains/aarch64-linux-gnu.cmake") ;;
    *) fail "unknown architecture $arch (known: ${all_arches[*]})" ;;
    esac
    if [ "$arch" = x86_64 ] && [ "$(uname -m)" != x86_64 ]; then
        fail "the x86_64 baseline is built natively on x86_64"
    fi
    mkdir -p "$source_dir/build"
    local generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    if ! cmake -S "$source_dir" -B "$build_dir" "${generator[@]}" "${toolchain[@]}" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORAD_BUILD_TESTS=OFF -DVORAD_BUILD_TOOLS=OFF \
        -DVORAD_BUILD_EXAMPLES=OFF -DVORAD_BUILD_BENCHMARKS=OFF \
        >"$build_dir.log" 2>&1 ||
        ! CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4} \
            cmake --build "$build_dir" --target vorad >>"$build_dir.log" 2>&1; then
        cat "$build_dir.log" >&2
        fail "the $arch build failed"
    fi
    echo "$build_dir/$soname"
}

# write ARCH LIBRARY: writes ARCH's baseline from LIBRARY. No source paths or line
# numbers, and type ids from hashes, so that a baseline changes only with the ABI.
write() {
    abidw --no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash \
        --out-file "$(baseline "$1")" "$2"
    echo "abi: wrote ${abi_dir#"$source_dir"/}/$soname.$1.abi"
}

# write_symbols LIBRARY: writes debian/libvorad1.symbols from LIBRARY's exports, C++
# names demangled so that the file reads the same on every 64-bit architecture. A
# symbol already listed keeps the version it was added in; a new one gets the
# version at the top of debian/changelog, followed by "~". dpkg-gensymbols counts a
# symbol as lost only in a package version above the symbol's, and "1.0.0~" sorts
# just below "1.0.0": so a symbol that goes away fails the check in the very
# version that added it too.
write_symbols() {
    local symbols=$source_dir/debian/libvorad1.symbols version generated name node entry old
    for tool in dpkg-gensymbols dpkg-parsechangelog c++filt; do
        command -v "$tool" >/dev/null || fail "$tool is not installed (package dpkg-dev, binutils)"
    done
    version=$(cd "$source_dir" && dpkg-parsechangelog -SVersion)
    generated=$(mktemp)
    # shellcheck disable=SC2064 # the paths are fixed now
    trap "rm -f '$generated' '$symbols.new'" EXIT
    (cd "$source_dir" && dpkg-gensymbols -q -plibvorad1 -v"$version" -e"$1" -O"$generated" -I/dev/null)
    {
        echo "libvorad.so.1 libvorad1 #MINVER#"
        echo "* Build-Depends-Package: libvorad-dev"
        sed -n 's/^ \([^ ]*\)@\(VORAD_[^ ]*\) .*/\1 \2/p' "$generated" | while read -r name node; do
            case "$name" in
            _Z*) entry="(c++)\"$(c++filt "$name")@$node\"" ;;
            *) entry="$name@$node" ;;
            esac
            old=
            if [ -f "$symbols" ]; then
                old=$(grep -m 1 -F " $entry " "$symbols" | awk '{ print $NF }' || true)
            fi
            echo " $entry ${old:-$version~}"
        done | LC_ALL=C sort -u
    } >"$symbols.new"
    rm -f "$generated"
    mv "$symbols.new" "$symbols"
    echo "abi: wrote debian/libvorad1.symbols"
}

# compare ARCH LIBRARY: abidiff of ARCH's baseline and LIBRARY.
compare() {
    local arch=$1 library=$2 status=0 report
    [ -f "$(baseline "$arch")" ] || fail "no baseline for $arch; write it with abi/update $arch"
    report=$(abidiff "$(baseline "$arch")" "$library") || status=$?
    if [ "$status" -eq 0 ]; then
        echo "abi: $arch: $soname matches its baseline"
        return 0
    fi
    echo "$report"
    if [ $((status & 3)) -ne 0 ]; then
        fail "$arch: abidiff could not compare (status $status)"
    fi
    # Only additions: no summary line counts a removed or changed function,
    # variable or symbol.
    if [ $((status & 8)) -eq 0 ] &&
        ! grep 'summary: ' <<<"$report" | grep -qE '(^|[^0-9])[1-9][0-9]* (Removed|Changed)'; then
        echo "abi: $arch: $soname has additions only. If they are meant, write the" \
            "baseline anew and commit it: abi/update" >&2
    else
        echo "abi: $arch: INCOMPATIBLE change to $soname (a removed or changed symbol or" \
            "type): give the change up, or make it under a new SONAME" >&2
    fi
    return 1
}

[ $# -ge 1 ] || usage
mode=$1
shift
case "$mode" in
update | check)
    arches=("$@")
    [ ${#arches[@]} -gt 0 ] || arches=("${all_arches[@]}")
    status=0
    for arch in "${arches[@]}"; do
        library=$(build "$arch")
        if [ "$mode" = update ]; then
            write "$arch" "$library"
            [ "$arch" != x86_64 ] || write_symbols "$library"
        else
            compare "$arch" "$library" || status=1
        fi
    done
    exit "$status"
    ;;
check-library)
    [ $# -eq 2 ] || usage
    compare "$1" "$2"
    ;;
*) usage ;;
esac

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages in a Release build of its own (prefix /usr), checks
# what each holds, unpacks them into a scratch root (the system is not touched),
# builds the consumer program against that root through find_package(Vorad) and
# pkg-config, runs it and runs `ksrec --help` from the root. lintian, when
# installed, must report no error.
#
#   tests/packaging/run.sh WORK_DIR [CXX_COMPILER C_COMPILER]
#
# Exits 77 (skipped) when dpkg-deb is missing.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -lt 1 ]; then
    echo "usage: $0 WORK_DIR [CXX_COMPILER C_COMPILER]" >&2
    exit 2
fi
work=$1
compilers=()
cxx=${CXX:-g++}
if [ $# -ge 3 ]; then
    compilers=(-DCMAKE_CXX_COMPILER="$2" -DCMAKE_C_COMPILER="$3")
    cxx=$2
fi
if ! command -v dpkg-deb >/dev/null; then
    echo "packaging: skipped: dpkg-deb is not installed (package dpkg)"
    exit 77
fi
jobs=${VORAD_JOBS:-4}
generator=()
if command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi

step() { echo "packaging: $*"; }
fail() {
    echo "packaging: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
build=$work/build
root=$work/root

# quietly COMMAND...: runs COMMAND, showing its output only when it fails.
quietly() {
    if ! "$@" >"$work/step.log" 2>&1; then
        cat "$work/step.log" >&2
        fail "'$*' failed"
    fi
}

step "building the packages"
quietly cmake -S "$source_dir" -B "$build" "${generator[@]}" "${compilers[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVORAD_BUILD_TESTS=OFF \
    -DVORAD_BUILD_BENCHMARKS=OFF -DVORAD_BUILD_EXAMPLES=OFF
quietly cmake --build "$build" -j "$jobs"
quietly cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build"

version=$(sed -n 's/^Version: //p' "$build/vorad.pc")
major=${version%%.*}
runtime=libvorad$major
field() { dpkg-deb --field "$build/$1"_*.deb "$2"; }
# Read the whole list: grep -q would stop early and pipefail fail the listing.
contents() { dpkg-deb --contents "$build/$1"_*.deb | awk '{print $6}'; }

# package  section   a file it must hold       a dependency it must declare
expected=(
    "$runtime      libs     /libvorad.so.$major        libc6"
    "libvorad-dev  libdevel /include/vorad/vorad.h     $runtime (= $version-1)"
    "ksrec         utils    /usr/bin/ksrec             $runtime (>= $version)"
)
for row in "${expected[@]}"; do
    read -r package section file depends <<<"$row"
    [ -f "$(echo "$build/$package"_*.deb)" ] || fail "no package $package"
    [ "$(field "$package" Section)" = "$section" ] || fail "$package is not in section $section"
    contents "$package" | grep -- "$file\$" >/dev/null || fail "$package does not hold $file"
    field "$package" Depends | grep -qF -- "$depends" || fail "$package does not depend on $depends"
    for doc in copyright changelog.Debian.gz; do
        contents "$package" | grep -x "./usr/share/doc/$package/$doc" >/dev/null ||
            fail "$package has no usr/share/doc/$package/$doc"
    done
    dpkg-deb -x "$build/$package"_*.deb "$root"
    step "$package: $(field "$package" Depends)"
done
for file in /usr/bin/vorad-stringtable /usr/share/man/man1/vorad-stringtable.1.gz \
    /cmake/Vorad/VoradStringTables.cmake; do
    contents libvorad-dev | grep -- "$file\$" >/dev/null || fail "libvorad-dev does not hold $file"
done
if contents libvorad-dev | grep "/libvorad\.so\.$major[.0-9]*\$" >/dev/null; then
    fail "libvorad-dev holds the versioned library"
fi
if contents "$runtime" | grep "include/\|libvorad\.so\$" >/dev/null; then
    fail "$runtime holds development files"
fi
# The ldconfig trigger runs ldconfig, not a maintainer script.
dpkg-deb --ctrl-tarfile "$build/$runtime"_*.deb | tar -t | grep -q '^\./triggers$' ||
    fail "$runtime has no triggers file"
if dpkg-deb --ctrl-tarfile "$build/$runtime"_*.deb | tar -t | grep -q 'post\(inst\|rm\)$'; then
    fail "$runtime has maintainer scripts"
fi

# Installed binaries: stripped, and without a RUNPATH under /usr.
while IFS= read -r -d '' binary; do
    if readelf -d "$binary" 2>/dev/null | grep -q '(RUNPATH)\|(RPATH)'; then
        fail "${binary#"$root"} has a RUNPATH"
    fi
    if readelf -S "$binary" | grep -q '\.symtab\|\.debug_'; then
        fail "${binary#"$root"} is not stripped"
    fi
done < <(find "$root/usr/bin" "$root/usr/lib" -type f \( -name ksrec -o -name vorad-stringtable -o -name 'libvorad.so.*' \) -print0)

libdir=$(dirname "$(find "$root/usr/lib" -name "libvorad.so.$major")")
"$source_dir/tests/consumer/build.sh" "$root/usr" "$libdir" "$work/consumer" "$cxx"

step "running ksrec --help"
LD_LIBRARY_PATH=$libdir "$root/usr/bin/ksrec" --help >"$work/ksrec-help.txt"
grep -q "ksrec" "$work/ksrec-help.txt" || fail "ksrec --help printed no usage"

if command -v lintian >/dev/null; then
    step "lintian"
    # lintian's own notices (running as root, ...) go to standard error.
    lintian --tag-display-limit 0 "$build"/*.deb 2>/dev/null | tee "$work/lintian.txt"
    if grep -q '^E: ' "$work/lintian.txt"; then
        fail "lintian reports errors"
    fi
else
    step "lintian is not installed (package lintian); its checks are left out"
fi
step "passed"

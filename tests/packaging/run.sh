#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages with dpkg-buildpackage from a copy of the source tree
# in WORK_DIR (the checkout is left untouched), checks what each holds, runs
# lintian -I --pedantic on them (any tag not overridden in the package's own
# overrides fails), unpacks them into a scratch root (the system is not touched) and
# runs the autopkgtest steps (debian/tests) against that root.
#
#   tests/packaging/run.sh WORK_DIR
#
# The package build leaves out the test suites (nocheck): the build that runs this
# test has run them. Exits 77 (skipped) when the build dependencies or
# dpkg-buildpackage are missing.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -ne 1 ]; then
    echo "usage: $0 WORK_DIR" >&2
    exit 2
fi
jobs=${VORAD_JOBS:-4}

step() { echo "packaging: $*"; }
fail() {
    echo "packaging: $*" >&2
    exit 1
}
for tool in dpkg-buildpackage dpkg-deb lintian; do
    if ! command -v "$tool" >/dev/null; then
        echo "packaging: skipped: $tool is not installed (packages dpkg-dev, lintian)"
        exit 77
    fi
done
if ! missing=$(cd "$source_dir" && dpkg-checkbuilddeps -Pnocheck 2>&1); then
    echo "packaging: skipped: $missing"
    exit 77
fi

rm -rf "$1"
mkdir -p "$1/src/vorad"
work=$(cd "$1" && pwd)
src=$work/src/vorad
out=$work/src
root=$work/root

# quietly COMMAND...: runs COMMAND, showing its output only when it fails.
quietly() {
    if ! "$@" >"$work/step.log" 2>&1; then
        cat "$work/step.log" >&2
        fail "'$*' failed"
    fi
}

step "copying the source tree"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # Tracked and untracked files, as in the working tree, without what git ignores.
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
        tar --null --ignore-failed-read -T - -cf -) 2>/dev/null | tar -xf - -C "$src"
else
    tar -C "$source_dir" --exclude=./build -cf - . | tar -xf - -C "$src"
fi

step "dpkg-buildpackage -us -uc -b"
(cd "$src" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" DEB_BUILD_PROFILES=nocheck \
    quietly dpkg-buildpackage -us -uc -b)
cp "$work/step.log" "$work/build.log"

version=$(cd "$src" && dpkg-parsechangelog -SVersion)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
deb() { echo "$out/$1_${version}_$arch.deb"; }
field() { dpkg-deb --field "$(deb "$1")" "$2"; }
# Lists are read whole into a variable and searched there: grep -q on a pipe would
# stop reading early, which pipefail takes for a failure of the listing.
contents() { dpkg-deb --contents "$(deb "$1")" | awk '{ print $6 }' | sed 's|^\./|/|'; }
libdir=/usr/lib/$multiarch

# package      section  Multi-Arch a file it must hold                  a dependency
expected=(
    "libvorad1     libs     same    $libdir/libvorad.so.1.0.0            libc6"
    "libvorad-dev  libdevel same    /usr/include/vorad/vorad.h           libvorad1 (= $version)"
    "libvorad-dev  libdevel same    $libdir/cmake/Vorad/VoradConfig.cmake libvorad1 (= $version)"
    "libvorad-dev  libdevel same    $libdir/pkgconfig/vorad.pc           libvorad1 (= $version)"
    "libvorad-dev  libdevel same    $libdir/libvorad.so                  libvorad1 (= $version)"
    "libvorad-dev  libdevel same    $libdir/cmake/Vorad/VoradStringTables.cmake vorad-stringtable (= $version)"
    "libvorad-dev  libdevel same    /usr/share/doc/libvorad-dev/html/index.html libvorad1 (= $version)"
    "vorad-stringtable devel foreign /usr/bin/vorad-stringtable         binutils-mingw-w64-x86-64"
    "vorad-stringtable devel foreign /usr/share/man/man1/vorad-stringtable.1.gz cpp"
    "ksrec         utils    foreign /usr/bin/ksrec                       libvorad1 (>="
    "ksrec         utils    foreign /usr/share/man/man1/ksrec.1.gz       libvorad1 (>="
)
for row in "${expected[@]}"; do
    read -r package section multiarch_field file depends <<<"$row"
    [ -f "$(deb "$package")" ] || fail "no package $package"
    [ "$(field "$package" Section)" = "$section" ] || fail "$package is not in section $section"
    [ "$(field "$package" Multi-Arch)" = "$multiarch_field" ] ||
        fail "$package is not Multi-Arch: $multiarch_field"
    files=$(contents "$package")
    grep -qxF -- "$file" <<<"$files" || fail "$package does not hold $file"
    grep -qF -- "$depends" <<<"$(field "$package" Depends)" ||
        fail "$package does not depend on $depends"
done
if grep -q '/libvorad\.so\.[0-9.]*$' <<<"$(contents libvorad-dev)"; then
    fail "libvorad-dev holds the versioned library"
fi
if grep -q '/include/\|/libvorad\.so$' <<<"$(contents libvorad1)"; then
    fail "libvorad1 holds development files"
fi
# Debug information goes to the -dbgsym packages, by build id.
for package in libvorad1 ksrec; do
    grep -q '^/usr/lib/debug/\.build-id/.*\.debug$' <<<"$(contents "$package-dbgsym")" ||
        fail "$package-dbgsym holds no debug information"
done
# The symbols file is shipped, and the library's ldconfig runs from a trigger.
control=$(dpkg-deb --ctrl-tarfile "$(deb libvorad1)" | tar -t)
for file in symbols shlibs triggers; do
    grep -qx "\./$file" <<<"$control" || fail "libvorad1 has no $file control file"
done
if grep -q 'post\(inst\|rm\)$' <<<"$control"; then
    fail "libvorad1 has maintainer scripts"
fi

step "lintian -I --pedantic"
# lintian's own notices (running as root, ...) go to standard error. Overridden
# tags are not printed; anything printed is a tag no override covers.
# lintian leaves scratch files of its own behind; they go to the work folder.
mkdir -p "$work/lintian-tmp"
TMPDIR=$work/lintian-tmp lintian -I --pedantic --tag-display-limit 0 \
    "$out/vorad_${version}_$arch.changes" 2>"$work/lintian.err" | tee "$work/lintian.txt"
if [ -s "$work/lintian.txt" ]; then
    fail "lintian reports tags that no override covers"
fi
if grep -v 'running with root privileges' "$work/lintian.err" >&2; then
    fail "lintian failed"
fi

step "unpacking into a scratch root"
# shellcheck disable=SC2013 # one package name a line, no spaces
for package in $(sed -n 's/^Package: //p' "$src/debian/control"); do
    grep -qx "/usr/share/doc/$package/copyright" <<<"$(contents "$package")" ||
        fail "$package has no /usr/share/doc/$package/copyright"
    dpkg-deb -x "$(deb "$package")" "$root"
done
while IFS= read -r -d '' binary; do
    if readelf -d "$binary" | grep -q '(RUNPATH)\|(RPATH)'; then
        fail "${binary#"$root"} has a RUNPATH"
    fi
done < <(find "$root/usr/bin" "$root$libdir" -type f \( -name ksrec -o -name 'libvorad.so.*' \) -print0)

# A Tests: field names one or more tests, split by spaces.
# shellcheck disable=SC2013
for test in $(sed -n 's/^Tests: //p' "$src/debian/tests/control"); do
    step "autopkgtest step $test, against the scratch root"
    mkdir -p "$work/autopkgtest/$test"
    (cd "$src" && VORAD_TEST_ROOT=$root LD_LIBRARY_PATH=$root$libdir \
        AUTOPKGTEST_TMP=$work/autopkgtest/$test "debian/tests/$test")
done
step "passed"

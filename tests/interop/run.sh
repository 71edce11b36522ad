#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Record files from two builds of the library, typically the native one and a cross
# build for another byte order run under its emulator: each writes the fixed records,
# the two files must be identical, and each build must read the other's file.
#
#   tests/interop/run.sh NATIVE_BUILD_DIR CROSS_BUILD_DIR
#
# Both directories must be built; each one's tests/interop/record_interop.sh runs its
# program (under the emulator in a cross build).
set -euo pipefail

if [ "$#" -ne 2 ]; then
    echo "usage: $0 NATIVE_BUILD_DIR CROSS_BUILD_DIR" >&2
    exit 2
fi
native=$1/tests/interop/record_interop.sh
cross=$2/tests/interop/record_interop.sh
for program in "$native" "$cross"; do
    if [ ! -x "$program" ]; then
        echo "interop: $program is not there; build the directory first" >&2
        exit 2
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vorad-interop.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$native" write "$work/native.rec"
"$cross" write "$work/cross.rec"
if ! cmp "$work/native.rec" "$work/cross.rec"; then
    echo "interop: the two builds write different record files" >&2
    exit 1
fi
"$native" check "$work/cross.rec"
"$cross" check "$work/native.rec"
echo "interop: $(stat -c %s "$work/native.rec") bytes, identical; each build reads the other's"

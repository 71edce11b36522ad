#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that each object listed in OBJECTS_FILE has FEATURE among its GNU
# properties (readelf -n), and names each object that does not.
#
#   check_properties.sh READELF FEATURE OBJECTS_FILE LIBRARY
#
# FEATURE is readelf's line, e.g. "x86 feature: IBT, SHSTK". LIBRARY's own marking
# (a shared library's) is printed, not checked: the linker keeps a property only
# when every input has it, the C library's start files (crti.o, crtn.o) included.
set -euo pipefail

if [ $# -ne 4 ]; then
    echo "usage: $0 READELF FEATURE OBJECTS_FILE LIBRARY" >&2
    exit 2
fi
readelf=$1
feature=$2
objects_file=$3
library=$4

count=0
failures=0
while IFS= read -r object; do
    [ -n "$object" ] || continue
    count=$((count + 1))
    if ! notes=$("$readelf" -n "$object" 2>&1); then
        echo "FAIL: readelf -n $object: $notes"
        failures=$((failures + 1))
    elif ! grep -qF -- "$feature" <<<"$notes"; then
        echo "FAIL: ${object##*/} lacks \"$feature\"; its properties:"
        grep -i 'feature\|properties' <<<"$notes" | sed 's/^/    /' || echo "    (none)"
        failures=$((failures + 1))
    fi
done <"$objects_file"

if [ "$count" -eq 0 ]; then
    echo "FAIL: no objects listed in $objects_file"
    exit 1
fi
if [ "$failures" -ne 0 ]; then
    echo "$failures of $count objects lack \"$feature\""
    exit 1
fi
echo "ok: all $count objects of the library have \"$feature\""
# A static library is its objects; only a linked one has a marking of its own.
case "$library" in
*.a) exit 0 ;;
esac
if grep -qF -- "$feature" <<<"$("$readelf" -n "$library")"; then
    echo "${library##*/} is marked too"
else
    echo "${library##*/} is not marked: an input of its link (the C library's start files) lacks the property"
fi

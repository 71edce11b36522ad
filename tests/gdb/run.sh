#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints every class of the library with the GDB printers over the sample program
# and compares the values printed, one line per `print`, with the transcript.
# Addresses, the process's instance handle and the scratch folder vary from run to
# run and are written as ADDR, HANDLE and SCRATCH. With LIBRARY (the shared
# library), it also checks that GDB loads the printers by itself from an auto-load
# directory holding them under the library's real file name.
#
#   run.sh PROGRAM PRINTERS COMMANDS TRANSCRIPT SCRATCH [LIBRARY]
set -euo pipefail
program=$1 printers=$2 commands=$3 transcript=$4 scratch=$5 library=${6:-}

if ! command -v gdb >/dev/null || ! gdb -batch -nx -ex 'python import gdb.printing' >/dev/null 2>&1; then
    echo "gdb with Python is not installed (package gdb); skipped"
    exit 77
fi
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT

# print_values GDB-OPTION...: the values the commands print, normalised. When gdb
# fails (a command it cannot run), what it said goes to standard error.
print_values() {
    local raw=$scratch/gdb-output.txt
    if ! TZ=UTC gdb -batch -nx "$@" -x "$commands" --args "$program" "$scratch" >"$raw" 2>&1; then
        echo "gdb_printers: gdb failed:" >&2
        tail -n 5 "$raw" >&2
    fi
    sed -n 's/^\$[0-9]* = //p' "$raw" |
        sed -E -e "s|$scratch|SCRATCH|g" -e 's/instance 0x[0-9a-f]+/instance HANDLE/g' \
            -e 's/0x[0-9a-f]{5,}/ADDR/g'
}

status=0
print_values -ex "source $printers" >"$scratch/sourced.txt"
if ! diff -u "$transcript" "$scratch/sourced.txt"; then
    echo "gdb_printers: the printed values differ from $transcript" >&2
    status=1
fi

if [ -n "$library" ]; then
    # GDB looks for <scripts-directory>/<the library's real path>-gdb.py.
    real=$(readlink -f "$library")
    autoload=$scratch/auto-load
    mkdir -p "$autoload$(dirname "$real")"
    cp "$printers" "$autoload$real-gdb.py"
    print_values -iex "set auto-load scripts-directory $autoload" \
        -iex "set auto-load safe-path $autoload" >"$scratch/auto-loaded.txt"
    if ! diff -u "$transcript" "$scratch/auto-loaded.txt"; then
        echo "gdb_printers: auto-loaded as $autoload$real-gdb.py, the printers did not apply" >&2
        status=1
    fi
fi
[ "$status" -ne 0 ] || echo "gdb_printers: $(wc -l <"$transcript") values printed as in $transcript"
exit "$status"

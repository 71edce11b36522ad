#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the README's shell commands, every ```sh block in the order given, in a fresh
# clone of the repository's committed HEAD, in one shell (so a variable one block
# sets is there for the next). A block right after the line
# `<!-- not run by tests/readme -->` is left out. The system is never changed: the
# `apt-get update` line is passed over and an `apt-get install` line only checks
# that the packages it names are installed.
#
#   tests/readme/run.sh [WORK_DIR]
#
# WORK_DIR (default: a new temporary directory, removed afterwards) receives the
# clone. This takes as long as the commands: the test workflow builds and runs
# every test. Run it by hand before changing the README's commands.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -ge 1 ]; then
    work=$1
    rm -rf "$work"
    mkdir -p "$work"
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/vorad-readme.XXXXXX")
    trap 'rm -rf "$work"' EXIT
fi
clone=$work/clone
git clone -q "$source_dir" "$clone"
git -C "$clone" checkout -q "$(git -C "$source_dir" rev-parse HEAD)"

# The commands, one block after another, each announced before it runs.
script=$work/readme-commands.sh
awk '
    /^<!-- not run by tests\/readme -->$/ { skip = 1; next }
    /^```sh$/ { inblock = 1; blocks++; if (!skip) printf "echo \"readme: block %d\"\n", blocks; next }
    /^```/ && inblock { inblock = 0; skip = 0; next }
    inblock && !skip {
        if ($0 ~ /^apt-get update/) next
        if ($0 ~ /^apt-get install/) { sub(/^apt-get install/, "readme_check_installed"); }
        print
    }
' "$clone/README.md" >"$script"

cat >"$work/prelude.sh" <<'EOF'
set -euo pipefail
# readme_check_installed [OPTIONS] PACKAGE...: fails naming the packages not installed.
readme_check_installed() {
    local missing=() package status
    for package in "$@"; do
        case "$package" in -*) continue ;; esac
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
        [ "$status" = "install ok installed" ] || missing+=("$package")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "readme: not installed: ${missing[*]}" >&2
        return 1
    fi
}
EOF

echo "readme: running $(grep -c '^echo "readme: block' "$script") blocks in $clone"
(cd "$clone" && bash -c 'source "$1"; source "$2"' readme "$work/prelude.sh" "$script")
echo "readme: passed"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the shell commands of README.md and of every page in docs/ (docs/*.md, not
# the holding files whose names begin with "_") in a fresh clone of the
# repository's committed HEAD: each page's ```sh blocks in order, the page in a shell
# of its own, so nothing one page sets reaches the next; then builds and runs each
# of the page's ```cpp blocks as a program (tests/readme/cpp_snippets.py). README.md runs first and
# sets up build/default; the pages reuse it. A block right after the line
# `<!-- not run by tests/readme -->` is left out.
#
# The system is never changed: an `apt-get update` line is passed over and an
# `apt-get install` line only checks that the packages it names are installed. A
# page that runs one of the tools listed in `tool_packages` below must name its
# package in an `apt-get install` line of its own (its prerequisites) or of
# README.md's; otherwise the page fails before it runs. Blocks run with
# `set -euo pipefail`, so a missing tool fails its block. After each page the clone
# must hold nothing new or changed outside build/.
#
#   tests/readme/run.sh [--quick] [WORK_DIR]
#
# WORK_DIR (default: a new temporary directory, removed afterwards) receives the
# clone. This takes as long as the commands: README.md builds everything once. With
# --quick (the ctest test, which runs beside the whole suite) README.md's
# `ctest --preset default` line runs only the examples' tests, and the clone builds
# with 4 jobs unless CMAKE_BUILD_PARALLEL_LEVEL says otherwise.
set -euo pipefail

quick=0
if [ "${1:-}" = "--quick" ]; then
    quick=1
    shift
fi
# The README's test commands run the suite of the clone, which holds this test too.
if [ -n "${VORAD_README_RUNNING:-}" ]; then
    echo "readme: already inside a README run; skipped"
    exit 77
fi
export VORAD_README_RUNNING=1

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -ge 1 ]; then
    rm -rf "$1"
    mkdir -p "$1"
    work=$(cd "$1" && pwd)
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/vorad-readme.XXXXXX")
    trap 'rm -rf "$work"' EXIT
fi
clone=$work/clone
git clone -q "$source_dir" "$clone"
git -C "$clone" checkout -q "$(git -C "$source_dir" rev-parse HEAD)"

# Tools a page may run only after naming their Debian package: TOOL=PACKAGE.
tool_packages="lintian=lintian python3=python3 jq=jq git=git gdb=gdb doxygen=doxygen
valgrind=valgrind gcovr=gcovr hyperfine=hyperfine clang=clang clang++=clang
qemu-aarch64=qemu-user qemu-s390x=qemu-user cpack=cmake cmake=cmake ninja=ninja-build
g++=g++ pkg-config=pkg-config man=man-db file=file dpkg-shlibdeps=dpkg-dev
windres=binutils-mingw-w64-x86-64 perf=linux-perf abidiff=abigail-tools"

# extract PAGE: the page's commands as a script, one block after another, each
# announced before it runs.
extract() {
    awk -v page="$1" '
        /^<!-- not run by tests\/readme -->$/ { skip = 1; next }
        /^```sh$/ { inblock = 1; blocks++; if (!skip) printf "echo \"readme: %s block %d\"\n", page, blocks; next }
        /^```/ && inblock { inblock = 0; skip = 0; next }
        inblock && !skip {
            if ($0 ~ /^apt-get update/) next
            if ($0 ~ /^apt-get install/) { sub(/^apt-get install/, "readme_check_installed"); }
            print
        }
    ' "$clone/$1"
}

# named_packages SCRIPT: the packages its install lines name, one per line.
named_packages() {
    sed -n 's/^readme_check_installed //p' "$1" | tr ' ' '\n' | grep -v '^-' | grep . || true
}

# check_tools PAGE SCRIPT: fails naming each listed tool the page runs without
# naming its package.
check_tools() {
    local page=$1 script=$2 pair tool package missing=()
    local named
    named=$( (named_packages "$script"; named_packages "$work/README.md.sh") | sort -u)
    for pair in $tool_packages; do
        tool=${pair%%=*}
        package=${pair#*=}
        # A command word: at the start of a line or after a pipe, ;, &&, ||, ( or $(.
        if grep -v '^readme_check_installed\|^echo "readme: ' "$script" |
            grep -Eq "(^|[|;&(]|\\$\\()[[:space:]]*(sudo[[:space:]]+)?$(printf '%s' "$tool" | sed 's/[+.]/\\&/g')([[:space:]]|$)"; then
            grep -qx "$package" <<<"$named" || missing+=("$tool (package $package)")
        fi
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "readme: $page runs ${missing[*]} without naming the package in an apt-get install line" >&2
        return 1
    fi
}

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

# Anything new or changed in the clone outside build/.
stray_files() {
    git -C "$clone" status --porcelain --ignored --untracked-files=all | grep -v '^!! build/' || true
}

# run_cpp_snippets PAGE: builds each ```cpp block of PAGE as a program
# (cpp_snippets.py says how a fragment becomes one) against the clone's default
# build, and runs it from the clone's top; fails on a block that does not compile or
# does not exit 0.
run_cpp_snippets() {
    local page=$1 program out=$clone/build/readme-snippets
    while IFS= read -r program; do
        echo "readme: $page: C++ block ${program##*-}"
        if ! g++ -std=c++17 -Wall -Wextra -I"$clone/include" "$program" -o "${program%.cpp}" \
            -L"$clone/build/default" -lvorad -Wl,-rpath,"$clone/build/default" \
            >"${program%.cpp}.log" 2>&1; then
            cat "${program%.cpp}.log" >&2
            echo "readme: $page: a C++ block does not compile ($program)" >&2
            return 1
        fi
        if ! (cd "$clone" && "${program%.cpp}"); then
            echo "readme: $page: a C++ block failed when run ($program)" >&2
            return 1
        fi
    done < <(python3 "$source_dir/tests/readme/cpp_snippets.py" "$clone/$page" "$out")
}

pages=(README.md)
while IFS= read -r page; do
    pages+=("$page")
done < <(cd "$clone" && find docs -maxdepth 1 -name '*.md' ! -name '_*' 2>/dev/null | sort)

# Beside the whole suite (--quick), the clone's build takes a share of the cores.
if [ "$quick" -eq 1 ] && [ -z "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then
    CMAKE_BUILD_PARALLEL_LEVEL=4
fi
kept_environment=(HOME="$HOME" PATH="$PATH" TERM="${TERM:-dumb}" LANG=C.UTF-8 VORAD_README_RUNNING=1)
for name in CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL TMPDIR; do
    [ -z "${!name:-}" ] || kept_environment+=("$name=${!name}")
done

start=$SECONDS
for page in "${pages[@]}"; do
    script=$work/$(basename "$page").sh
    extract "$page" >"$script"
    if [ "$page" = README.md ] && [ "$quick" -eq 1 ]; then
        sed -i 's/^ctest --preset default$/ctest --preset default -L examples/' "$script"
    fi
    check_tools "$page" "$script"
    blocks=$(grep -c '^echo "readme: ' "$script" || true)
    echo "readme: $page: running $blocks blocks in $clone"
    # A shell of its own per page, started with an empty environment but for what
    # a shell needs and the build's parallelism, so that nothing set by one page
    # reaches the next.
    if ! (cd "$clone" && env -i "${kept_environment[@]}" bash -c 'source "$1"; source "$2"' \
        readme "$work/prelude.sh" "$script"); then
        echo "readme: $page failed" >&2
        exit 1
    fi
    run_cpp_snippets "$page" || exit 1
    stray=$(stray_files)
    if [ -n "$stray" ]; then
        echo "readme: $page wrote into the checkout outside build/:" >&2
        echo "$stray" >&2
        exit 1
    fi
done
echo "readme: passed (${#pages[@]} pages, $((SECONDS - start)) s)"

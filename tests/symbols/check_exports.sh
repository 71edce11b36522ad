#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the dynamic symbol table of the shared library against its public headers
# and its version script.
#
#   check_exports.sh NM CXXFILT LIBRARY INCLUDE_DIR VERSION_SCRIPT
#
# The exported set must be exactly:
#   - the functions the headers declare VORAD_API, under their plain names;
#   - members of the classes the headers mark VORAD_API, and for each of them but
#     ObjectCallBack (the one class not derived from KsObject) its typeinfo, typeinfo
#     name and vtable;
# each under the version node VORAD_1.0, which must be defined. Nothing else: no
# internal piece and no standard-library template code. The version script must name
# exactly the headers' classes and functions. A failure lists each offending symbol.
set -euo pipefail

if [ $# -ne 5 ]; then
    echo "usage: $0 NM CXXFILT LIBRARY INCLUDE_DIR VERSION_SCRIPT" >&2
    exit 2
fi
nm_tool=$1
cxxfilt=$2
library=$3
include_dir=$4
version_script=$5
version_node=VORAD_1.0

# Demangled names of a few operations every build must export.
required_operations=(
    "KsObject::className() const"
    "KsObject::~KsObject()"
    "KsString::append(char)"
    "KsString::str() const"
    "KsBuffer::copy(char const*, unsigned short)"
    "KsSortedList::sort()"
)

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Classes and functions the headers mark as exported. A function's name is the last
# word before its parameter list.
headers=("$include_dir"/vorad/*.h)
classes=$(sed -n 's/^class VORAD_API \([A-Za-z_][A-Za-z0-9_]*\).*/\1/p' "${headers[@]}" | sort -u)
functions=$(grep -h '^ *VORAD_API [^(]*(' "${headers[@]}" | sed 's/(.*//; s/.*[ *&]//' | sort -u)
[ -n "$classes" ] || fail "no VORAD_API class found in $include_dir"
[ -n "$functions" ] || fail "no VORAD_API function found in $include_dir"

# The version script names the same classes and functions as the headers.
script_classes=$(grep -o '[A-Za-z_][A-Za-z0-9_]*::\*' "$version_script" | sed 's/::\*$//' | sort -u)
script_functions=$(sed -n 's/^ *\([A-Za-z_][A-Za-z0-9_]*\);$/\1/p' "$version_script" | sort -u)
[ "$script_classes" = "$classes" ] ||
    fail "version script classes differ from the headers': $(diff <(echo "$script_classes") <(echo "$classes") | grep '^[<>]' | tr '\n' ' ')"
[ "$script_functions" = "$functions" ] ||
    fail "version script functions differ from the headers': $(diff <(echo "$script_functions") <(echo "$functions") | grep '^[<>]' | tr '\n' ' ')"

# Defined dynamic symbols as "type<TAB>name@@version", one per line. nm prints the
# version behind the name; the node itself is an absolute symbol of its own name
# (binutils' nm prints it unversioned, llvm-nm versioned).
raw=$("$nm_tool" -D --defined-only --format=posix "$library" | awk '{ print $2 "\t" $1 }')
if [ -z "$raw" ]; then
    echo "FAIL: $library exports no symbols" >&2
    exit 1
fi
node_pattern="^A	$version_node(@@$version_node)?\$"
grep -qE "$node_pattern" <<<"$raw" || fail "version node $version_node is not defined"
raw=$(grep -vE "$node_pattern" <<<"$raw" || true)

names=$(cut -f2 <<<"$raw" | sed 's/@.*//')
versions=$(cut -f2 <<<"$raw" | sed -n 's/^[^@]*@@\{0,1\}//p')
symbols=$(paste <(cut -f1 <<<"$raw") <(printf '%s\n' "$names") \
    <(printf '%s\n' "$names" | "$cxxfilt") <(cut -f2 <<<"$raw"))

# Here-strings, not pipes: grep -q stops reading early, which pipefail would take
# for a failure of the command before it.
demangled_names=$(cut -f3 <<<"$symbols")
has_exact_demangled() { grep -qxF -- "$1" <<<"$demangled_names"; }
has_demangled_prefix() { grep -qF -- "$1" <<<"$demangled_names"; }

for name in $functions; do
    grep -qP "^T\t\Q${name}\E\t" <<<"$symbols" || fail "function $name is not exported under its plain name"
done
for op in "${required_operations[@]}"; do
    has_exact_demangled "$op" || fail "operation '$op' is not exported"
done
for class in $classes; do
    has_demangled_prefix "$class::" || fail "class $class exports no operation"
    [ "$class" = ObjectCallBack ] && continue
    for what in "typeinfo for" "typeinfo name for" "vtable for"; do
        has_exact_demangled "$what $class" || fail "$what $class is not exported"
    done
done

while IFS=$'\t' read -r type mangled demangled versioned; do
    if [[ "$versioned" != *"@@$version_node" && "$versioned" != *"@$version_node" ]]; then
        fail "exported without version $version_node: $demangled ($versioned)"
        continue
    fi
    # Functions with C linkage keep their plain names, so mangled == demangled.
    if [ "$mangled" = "$demangled" ] && grep -qxF -- "$mangled" <<<"$functions"; then
        continue
    fi
    head=$demangled
    for prefix in "typeinfo name for " "typeinfo for " "vtable for "; do
        head=${head#"$prefix"}
    done
    head=${head%%[(:<]*}
    if [ "$head" != "$demangled" ] && grep -qxF -- "$head" <<<"$classes"; then
        continue
    fi
    fail "unexpected export ($type): $demangled"
done <<<"$symbols"

count=$(wc -l <<<"$symbols")
if [ "$failures" -ne 0 ]; then
    echo "$failures problem(s) among $count exported symbols of $library"
    exit 1
fi
echo "ok: exactly the public interface, $count symbols of $library, all under $version_node"

#!/usr/bin/env bash
# Checks the dynamic symbol table of the shared library against its public headers.
#
#   check_exports.sh NM CXXFILT LIBRARY INCLUDE_DIR
#
# Must be exported: the extern "C" functions under their plain names, and for every
# class marked VORAD_API its operations, and for each of them but ObjectCallBack
# (the one class not derived from KsObject) its typeinfo and vtable. Must not be exported: anything of the internals (the vorad::
# namespaces, the callback table's records and global procedures). Everything
# else that is exported must be accounted for:
#   - members, typeinfo and vtables of the VORAD_API classes;
#   - functions declared VORAD_API in the headers (the host hooks);
#   - weak and unique definitions from namespace std / __gnu_cxx: template code and
#     its static tables that libstdc++'s headers give default visibility. Every
#     module that uses the same template carries the same definition and the
#     dynamic linker merges them, so they carry no state of the library;
#   - what a sanitizer adds to an instrumented build.
# A failure lists each offending symbol.
set -euo pipefail

if [ $# -ne 4 ]; then
    echo "usage: $0 NM CXXFILT LIBRARY INCLUDE_DIR" >&2
    exit 2
fi
nm_tool=$1
cxxfilt=$2
library=$3
include_dir=$4

# Plain-named functions the library must export.
required_c_functions=(WEP ISVALIDNUMBER KSGETCURRENTTASKINSTANCE)
# Demangled names of a few operations every build must export.
required_operations=(
    "KsObject::className() const"
    "KsObject::~KsObject()"
    "KsString::append(char)"
    "KsString::str() const"
    "KsBuffer::copy(char const*, unsigned short)"
)
# Demangled names of internals that must never be exported.
forbidden_parts=(ProcEntry MakeGlobalProc FreeGlobalProc "vorad::platform::" "vorad::detail::" "vorad::")

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Defined dynamic symbols as "type<TAB>mangled<TAB>demangled", one per line.
raw=$("$nm_tool" -D --defined-only --format=posix "$library" | awk '{ print $2 "\t" $1 }')
if [ -z "$raw" ]; then
    echo "FAIL: $library exports no symbols" >&2
    exit 1
fi
symbols=$(paste <(printf '%s\n' "$raw") <(printf '%s\n' "$raw" | cut -f2 | "$cxxfilt"))

# Classes and functions the headers mark as exported. A function's name is the last
# word before its parameter list.
headers=("$include_dir"/vorad/*.h)
classes=$(sed -n 's/^class VORAD_API \([A-Za-z_][A-Za-z0-9_]*\).*/\1/p' "${headers[@]}" | sort -u)
functions=$(grep -h '^ *VORAD_API [^(]*(' "${headers[@]}" | sed 's/(.*//; s/.*[ *&]//' | sort -u)

# Here-strings, not pipes: grep -q stops reading early, which pipefail would take
# for a failure of the command before it.
demangled_names=$(cut -f3 <<<"$symbols")
has_exact_demangled() { grep -qxF -- "$1" <<<"$demangled_names"; }
has_demangled_prefix() { grep -qF -- "$1" <<<"$demangled_names"; }

for name in "${required_c_functions[@]}"; do
    if ! grep -qP "^T\t\Q${name}\E\t" <<<"$symbols"; then
        fail "function $name is not exported under its plain name"
    fi
done
for op in "${required_operations[@]}"; do
    has_exact_demangled "$op" || fail "operation '$op' is not exported"
done
for class in $classes; do
    has_demangled_prefix "$class::" || fail "class $class exports no operation"
done
for class in $classes; do
    [ "$class" = ObjectCallBack ] && continue
    has_exact_demangled "typeinfo for $class" || fail "typeinfo for $class is not exported"
    has_exact_demangled "vtable for $class" || fail "vtable for $class is not exported"
done

# The words a symbol may start with: an exported class, or an exported function.
public_names=$(printf '%s\n%s\n' "$classes" "$functions" | sed '/^$/d')
tolerated=0
std_entity='^_Z(Z|GV|TH|TW)?N?K?(St|9__gnu_cxx)'
while IFS=$'\t' read -r type mangled demangled; do
    for part in "${forbidden_parts[@]}"; do
        if [[ "$demangled" == *"$part"* ]]; then
            fail "internal symbol exported: $demangled"
            continue 2
        fi
    done
    # Sanitizer hooks, and the RTTI of function types that UBSan's function check
    # emits (typeinfo for "void (void*)" and the like).
    case "$mangled" in
    __asan* | ___asan* | __odr_asan* | __ubsan* | __sanitizer* | __tsan* | __msan* | _ZTIF* | _ZTSF*)
        tolerated=$((tolerated + 1))
        continue
        ;;
    esac
    # extern "C" functions keep their plain names, so mangled == demangled.
    if [ "$mangled" = "$demangled" ] && grep -qxF -- "$mangled" <<<"$functions"; then
        continue
    fi
    head=$demangled
    for prefix in "typeinfo name for " "typeinfo for " "vtable for " "VTT for " \
        "guard variable for " "non-virtual thunk to " "virtual thunk to "; do
        head=${head#"$prefix"}
    done
    head=${head%%[(:<]*}
    if grep -qxF -- "$head" <<<"$public_names"; then
        continue
    fi
    # Judged on the mangled name: a demangled template function starts with its
    # return type. Covers functions, members, static locals and guard variables.
    if [[ "$type" =~ ^[WVu]$ ]] && [[ "$mangled" =~ $std_entity ]]; then
        tolerated=$((tolerated + 1))
        continue
    fi
    fail "unexpected export ($type): $demangled"
done <<<"$symbols"

count=$(wc -l <<<"$symbols")
if [ "$failures" -ne 0 ]; then
    echo "$failures problem(s) among $count exported symbols of $library"
    exit 1
fi
echo "ok: $count exported symbols of $library checked ($tolerated from the standard library or a sanitizer)"

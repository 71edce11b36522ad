# SPDX-License-Identifier: MIT
# The caller signatures at the edges of each architecture's thunk argument rules (the
# rules are in ksobject.h): the ones a thunk carries, and the first ones past each edge,
# which MakeGlobalProc must refuse at compile time. An entry is a comma-separated list
# of argument types, where "N*type" stands for N arguments of that type. The types are
# those of thunk_signature_types.h. An accepted entry marked "not clang<18:" is refused
# when clang before 18 compiles it: on x86-64 it splits an __int128 that finds one
# register left across r9 and the stack, where g++ (and the ABI) puts it on the stack.
#
# Every accepted entry is compiled through MakeGlobalProc and called through a thunk
# (thunk_edge_test.cpp) with a distinct value in every argument; every refused entry is
# a test that compiles it and expects the compiler to reject it with the check's message.

set(vorad_accepted_x86_64
    "5*long"
    "5*long, 10*double"
    "5*long, 3*long double, 9*double"
    "3*long, Int128"
    "not clang<18: 5*long, Int128"
    "not clang<18: 5*long, Int128, Int128, double"
    "5*long, MemberFunction, MemberFunction, double"
    "3*long, MemberFunction"
    "5*long, MemberFunction"
    "float, 5*Pointer, 9*float")
set(vorad_refused_x86_64
    "6*long"
    "5*Pointer, int"
    "4*long, Int128"
    "5*long, Int128, long"
    "4*long, MemberFunction"
    "Pair")

set(vorad_accepted_aarch64
    "7*long"
    "7*long, 10*double"
    "7*long, 9*long double"
    "6*long, long double"
    "7*long, Int128, long, long"
    "5*long, MemberFunction"
    "7*long, MemberFunction, long")
set(vorad_refused_aarch64
    "8*long"
    "Int128"
    "4*long, Int128"
    "6*long, Int128"
    "6*long, MemberFunction"
    "Pair")

set(vorad_accepted_ppc64le
    "7*long"
    "7*long, 13*double"
    "long, 13*double"
    "6*double, long"
    "long, 6*long double, double"
    "3*double, long double, 2*long"
    "5*long, Int128"
    "5*long, MemberFunction")
set(vorad_refused_ppc64le
    "8*long"
    "long, 14*double"
    "7*double, long"
    "long, 7*long double"
    "4*double, long double, 2*long"
    "6*long, Int128"
    "6*long, MemberFunction"
    "Pair")

set(vorad_accepted_s390x
    "3*long"
    "3*long, 9*double"
    "2*long, long double"
    "long, 2*long double, 6*double"
    "2*long, Int128"
    "2*long, MemberFunction"
    "3*Pointer, 4*float, 5*double")
set(vorad_refused_s390x
    "4*long"
    "3*long, long double"
    "3*long, Int128"
    "3*long, MemberFunction"
    "Pair")

set(vorad_accepted_riscv64
    "7*long"
    "7*long, 8*double"
    "6*long, 9*double"
    "8*double, 7*float"
    "5*long, long double"
    "5*long, Int128"
    "5*long, MemberFunction")
set(vorad_refused_riscv64
    "8*long"
    "6*long, long double"
    "7*long, long double"
    "7*long, 9*double"
    "6*long, 10*double"
    "8*double, 8*float"
    "6*long, Int128"
    "6*long, MemberFunction"
    "Pair")

# vorad_thunk_signatures(ACCEPTED REFUSED arch): the accepted and the refused entries of
# `arch` for the compiler in use.
function(vorad_thunk_signatures accepted refused arch)
    set(accepted_entries "")
    set(refused_entries ${vorad_refused_${arch}})
    set(old_clang OFF)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 18)
        set(old_clang ON)
    endif()
    foreach(entry IN LISTS vorad_accepted_${arch})
        if(entry MATCHES "^not clang<18: (.*)$")
            if(old_clang)
                list(APPEND refused_entries "${CMAKE_MATCH_1}")
                continue()
            endif()
            set(entry "${CMAKE_MATCH_1}")
        endif()
        list(APPEND accepted_entries "${entry}")
    endforeach()
    set(${accepted} "${accepted_entries}" PARENT_SCOPE)
    set(${refused} "${refused_entries}" PARENT_SCOPE)
endfunction()

# vorad_expand_arguments(OUT entry): the C++ parameter list that `entry` stands for.
function(vorad_expand_arguments out entry)
    set(types "")
    string(REPLACE "," ";" items "${entry}")
    foreach(item IN LISTS items)
        string(STRIP "${item}" item)
        set(count 1)
        if(item MATCHES "^([0-9]+)\\*(.+)$")
            set(count ${CMAKE_MATCH_1})
            set(item ${CMAKE_MATCH_2})
        endif()
        foreach(i RANGE 1 ${count})
            list(APPEND types "${item}")
        endforeach()
    endforeach()
    list(JOIN types ", " joined)
    set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# vorad_signature_name(OUT entry): a test name made of the entry.
function(vorad_signature_name out entry)
    string(REPLACE "long double" "longdouble" name "${entry}")
    string(REPLACE "*" "x" name "${name}")
    string(REGEX REPLACE "[ ,]+" "_" name "${name}")
    set(${out} "${name}" PARENT_SCOPE)
endfunction()

# SPDX-License-Identifier: MIT
# Compiles thunk_signature_probe.cpp for one signature with the build's compiler.
# EXPECT=refused: the compiler must reject it with MakeGlobalProc's message (any other
# error fails the test); EXPECT=accepted: it must compile.
# Takes COMPILER, SOURCE, ARGUMENTS, EXPECT and INCLUDES (folders, separated by |).
set(command ${COMPILER} -std=c++17 -fsyntax-only "-DVORAD_SIGNATURE_ARGUMENTS=${ARGUMENTS}")
string(REPLACE "|" ";" INCLUDES "${INCLUDES}")
foreach(folder IN LISTS INCLUDES)
    list(APPEND command "-I${folder}")
endforeach()
execute_process(COMMAND ${command} ${SOURCE} RESULT_VARIABLE result ERROR_VARIABLE errors
    OUTPUT_VARIABLE output)
set(message "a thunk cannot carry this signature")
if(EXPECT STREQUAL "refused")
    if(result EQUAL 0)
        message(FATAL_ERROR "(${ARGUMENTS}) compiled, but the thunk rules refuse it")
    endif()
    string(FIND "${errors}" "${message}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "(${ARGUMENTS}) failed to compile for another reason:\n${errors}")
    endif()
    message(STATUS "(${ARGUMENTS}) refused: ${message}")
elseif(NOT result EQUAL 0)
    message(FATAL_ERROR "(${ARGUMENTS}) did not compile:\n${errors}")
else()
    message(STATUS "(${ARGUMENTS}) compiles")
endif()

# SPDX-License-Identifier: MIT
# Runs an example and compares what it prints with its expected output.
#   cmake -DPROGRAM=... -DEXPECTED=file.out [-DARGS=a;b] [-DEMULATOR=...]
#         [-DMATCH=lines] -P run_example.cmake
# The program must exit with 0 and print exactly the expected file; with
# MATCH=lines each expected line is instead a regular expression its line must match
# whole (for output that holds the current time).
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS}
    OUTPUT_VARIABLE actual
    RESULT_VARIABLE status)
file(READ ${EXPECTED} expected)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} exited with ${status}; it printed:\n${actual}")
endif()
if(MATCH STREQUAL "lines")
    string(REGEX REPLACE "\n$" "" expectedLines "${expected}")
    string(REGEX REPLACE "\n$" "" actualLines "${actual}")
    string(REPLACE "\n" ";" expectedLines "${expectedLines}")
    string(REPLACE "\n" ";" actualLines "${actualLines}")
    list(LENGTH expectedLines expectedCount)
    list(LENGTH actualLines actualCount)
    if(expectedCount EQUAL actualCount)
        foreach(pattern line IN ZIP_LISTS expectedLines actualLines)
            if(NOT line MATCHES "^${pattern}$")
                set(mismatch "${line}")
                break()
            endif()
        endforeach()
    else()
        set(mismatch "${actualCount} lines, ${expectedCount} expected")
    endif()
elseif(NOT actual STREQUAL expected)
    set(mismatch "the output differs")
endif()
if(DEFINED mismatch)
    message(FATAL_ERROR "${PROGRAM}: ${mismatch}\nexpected:\n${expected}\nprinted:\n${actual}")
endif()

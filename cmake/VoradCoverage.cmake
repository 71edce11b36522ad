# SPDX-License-Identifier: MIT
# Coverage of src/ (the `coverage` preset): the preset builds everything with g++
# --coverage; after the tests have run, the coverage-report target prints the line
# and the branch coverage of each file of src/ with gcovr, the lines not run listed
# under "Missing". Branches that only the compiler made (exception paths, branches
# it proved unreachable) are left out. The coverage-uncovered target prints every line
# not run with its reason from tests/coverage/reasons, and fails on a line without one.
# The preset links the library statically, so that a test child that ends with _Exit
# writes the library's counters too (tests/support/coverage_exit.cpp).
if(VORAD_COVERAGE)
    find_program(VORAD_GCOVR gcovr REQUIRED)
    set(vorad_gcovr_options
        --root ${PROJECT_SOURCE_DIR}
        --filter ${PROJECT_SOURCE_DIR}/src/
        --object-directory ${PROJECT_BINARY_DIR}
        --exclude-unreachable-branches
        --exclude-throw-branches)
    add_custom_target(coverage-report
        COMMAND ${VORAD_GCOVR} ${vorad_gcovr_options} --print-summary
        COMMAND ${VORAD_GCOVR} ${vorad_gcovr_options} --branches
        WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
        COMMENT "Coverage of src/ by the test suites"
        VERBATIM)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_custom_target(coverage-uncovered
        COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/coverage/uncovered
            ${PROJECT_BINARY_DIR}
        COMMENT "Lines of src/ the tests do not run, and why"
        VERBATIM)
endif()

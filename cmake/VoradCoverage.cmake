# SPDX-License-Identifier: MIT
# Coverage of src/ (the `coverage` preset): the preset builds everything with g++
# --coverage; after the tests have run, the coverage-report target prints the line
# and the branch coverage of each file of src/ with gcovr, the lines not run listed
# under "Missing". Branches that only the compiler made (exception paths, branches
# it proved unreachable) are left out.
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
endif()

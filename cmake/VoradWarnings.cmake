# SPDX-License-Identifier: MIT
# Warning flags shared by the library, its tests and its tools.
function(vorad_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(VORAD_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

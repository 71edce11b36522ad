# SPDX-License-Identifier: MIT
# CPack pre-build script: finishes the staged files of every package the way
# Debian's own packaging tools do.
# - Binaries are stripped of every symbol the loader does not need and of the
#   .comment and .note sections; static libraries keep their symbols and lose their
#   debug information.
# - No RUNPATH: under /usr the library is in the loader's own search path, and the
#   relative RUNPATH a private-prefix build gives its tools has no place there.
# - Manual pages are compressed with gzip -9n.
# CPACK_VORAD_STRIP names the strip program of the build's toolchain, CPACK_VORAD_GZIP
# the gzip program.
set(strip_sections --remove-section=.comment --remove-section=.note)

function(vorad_run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "'${command}' failed: ${error}")
    endif()
endfunction()

file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS staged)
    if(IS_SYMLINK "${path}")
        continue()
    endif()
    file(READ "${path}" magic LIMIT 8 HEX)
    if(magic MATCHES "^7f454c46")
        # Keeps what the dynamic loader needs of a shared library.
        vorad_run(${CPACK_VORAD_STRIP} ${strip_sections} --strip-unneeded "${path}")
        file(RPATH_REMOVE FILE "${path}")
    elseif(magic STREQUAL "213c617263683e0a")
        vorad_run(${CPACK_VORAD_STRIP} ${strip_sections} --strip-debug
            --enable-deterministic-archives "${path}")
    elseif(path MATCHES "/share/man/([^/]+/)?man[1-9]/[^/]+\\.[1-9][a-z]*$")
        vorad_run(${CPACK_VORAD_GZIP} -9nf "${path}")
    endif()
endforeach()

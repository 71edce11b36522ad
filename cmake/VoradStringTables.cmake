# SPDX-License-Identifier: MIT
# vorad_add_string_tables(<target> <script.rc>...
#                         [INCLUDE_DIRECTORIES <dir>...] [DEFINITIONS <def>...]
#                         [INSTANCE <handle>] [CODEPAGE <n>])
#
# Compiles the resource scripts at build time (windres, through vorad-stringtable)
# into a C++ source added to <target>, which registers every string of their
# STRINGTABLEs, with its language, before main: for the instance that
# KSGETCURRENTTASKINSTANCE() gives, or for the C++ expression INSTANCE (the
# generated source includes only VORAD's headers, so a number, or a call of a
# function declared there). The text is
# converted to the ANSI code page CODEPAGE (default 1252). INCLUDE_DIRECTORIES and
# DEFINITIONS go to the preprocessor; relative scripts and directories are taken
# from the current source directory. The source is rebuilt when a script or a file
# it includes changes. <target> must link Vorad::vorad.
#
# Cache variables: VORAD_WINDRES (the resource compiler), VORAD_RC_PREPROCESSOR (the
# C preprocessor), VORAD_WINDOWS_HEADERS (the folder holding windows.h).
include_guard(GLOBAL)

find_program(VORAD_WINDRES x86_64-w64-mingw32-windres
    DOC "Resource compiler for vorad_add_string_tables (package binutils-mingw-w64-x86-64)")
find_program(VORAD_RC_PREPROCESSOR cpp DOC "C preprocessor for vorad_add_string_tables")
set(VORAD_WINDOWS_HEADERS /usr/share/mingw-w64/include CACHE PATH
    "Windows headers for resource scripts (package mingw-w64-x86-64-dev)")

# Sets <var> to TRUE when the resource compiler, the preprocessor and the Windows
# headers are all there; otherwise to FALSE and <why> to what is missing.
function(vorad_string_tables_available var why)
    set(missing "")
    if(NOT VORAD_WINDRES)
        list(APPEND missing "x86_64-w64-mingw32-windres (package binutils-mingw-w64-x86-64)")
    endif()
    if(NOT VORAD_RC_PREPROCESSOR)
        list(APPEND missing "cpp (package cpp)")
    endif()
    if(NOT EXISTS ${VORAD_WINDOWS_HEADERS}/windows.h)
        list(APPEND missing "${VORAD_WINDOWS_HEADERS}/windows.h (package mingw-w64-x86-64-dev)")
    endif()
    if(missing)
        list(JOIN missing ", " missing)
        set(${var} FALSE PARENT_SCOPE)
        set(${why} "${missing}" PARENT_SCOPE)
    else()
        set(${var} TRUE PARENT_SCOPE)
        set(${why} "" PARENT_SCOPE)
    endif()
endfunction()

function(vorad_add_string_tables target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "INSTANCE;CODEPAGE"
        "INCLUDE_DIRECTORIES;DEFINITIONS")
    if(NOT TARGET ${target})
        message(FATAL_ERROR "vorad_add_string_tables: ${target} is not a target")
    endif()
    if(NOT ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "vorad_add_string_tables(${target}): no resource script given")
    endif()
    vorad_string_tables_available(available missing)
    if(NOT available)
        message(FATAL_ERROR "vorad_add_string_tables(${target}): missing ${missing}")
    endif()
    if(TARGET vorad-stringtable)
        set(tool $<TARGET_FILE:vorad-stringtable>)
        set(toolDependency vorad-stringtable)
    elseif(VORAD_STRINGTABLE_EXECUTABLE)
        set(tool ${VORAD_STRINGTABLE_EXECUTABLE})
        set(toolDependency ${VORAD_STRINGTABLE_EXECUTABLE})
    else()
        message(FATAL_ERROR "vorad_add_string_tables(${target}): vorad-stringtable is not built "
            "(VORAD_BUILD_TOOLS is off, or not installed)")
    endif()

    set(scripts "")
    foreach(script IN LISTS ARG_UNPARSED_ARGUMENTS)
        cmake_path(ABSOLUTE_PATH script BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND scripts ${script})
    endforeach()
    set(options "")
    foreach(dir IN LISTS ARG_INCLUDE_DIRECTORIES)
        cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND options -I ${dir})
    endforeach()
    foreach(definition IN LISTS ARG_DEFINITIONS)
        list(APPEND options -D ${definition})
    endforeach()
    if(DEFINED ARG_INSTANCE)
        list(APPEND options --instance ${ARG_INSTANCE})
    endif()
    if(DEFINED ARG_CODEPAGE)
        list(APPEND options --codepage ${ARG_CODEPAGE})
    endif()

    # One source per call: a target may take several sets of scripts.
    get_property(count TARGET ${target} PROPERTY VORAD_STRING_TABLE_COUNT)
    if(NOT count)
        set(count 0)
    endif()
    math(EXPR count "${count} + 1")
    set_property(TARGET ${target} PROPERTY VORAD_STRING_TABLE_COUNT ${count})
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_string_tables_${count}.cpp)

    add_custom_command(OUTPUT ${output}
        COMMAND ${tool} -o ${output} --depfile ${output}.d
            --windres ${VORAD_WINDRES} --preprocessor ${VORAD_RC_PREPROCESSOR}
            --windows-headers ${VORAD_WINDOWS_HEADERS} ${options} ${scripts}
        DEPENDS ${scripts} ${toolDependency}
        DEPFILE ${output}.d
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
        COMMENT "Compiling the string tables of ${target}"
        VERBATIM COMMAND_EXPAND_LISTS)
    target_sources(${target} PRIVATE ${output})
endfunction()

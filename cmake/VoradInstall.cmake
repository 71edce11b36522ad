# SPDX-License-Identifier: MIT
# Install rules: the library, its public headers, the tools, a CMake package
# (find_package(Vorad) gives the target Vorad::vorad) and a pkg-config file, all at
# the GNUInstallDirs places. Included from the top-level CMakeLists.txt after the
# vorad target exists. Each rule names the component its files belong to: runtime
# (the shared library under its versioned names), development (everything to build
# against it) or the tool's own name; debian/*.install split them the same way.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VORAD_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vorad
    CACHE STRING "Where the CMake package files of the library are installed")

# The shared library carries its SONAME (libvorad.so.<major>) from the VERSION and
# SOVERSION properties; the unversioned link name goes with the development files.
install(TARGETS vorad
    EXPORT VoradTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
        NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# Every public header, whichever family added it: the directory is read at install
# time, so a new header needs no change here.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/vorad
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    COMPONENT development
    FILES_MATCHING PATTERN "*.h")

install(EXPORT VoradTargets
    NAMESPACE Vorad::
    FILE VoradTargets.cmake
    DESTINATION ${VORAD_INSTALL_CMAKEDIR}
    COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VoradConfig.cmake.in
    ${PROJECT_BINARY_DIR}/VoradConfig.cmake
    INSTALL_DESTINATION ${VORAD_INSTALL_CMAKEDIR}
    PATH_VARS CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VoradConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/VoradConfig.cmake
    ${PROJECT_BINARY_DIR}/VoradConfigVersion.cmake
    ${CMAKE_CURRENT_LIST_DIR}/VoradStringTables.cmake
    DESTINATION ${VORAD_INSTALL_CMAKEDIR}
    COMPONENT development)

# pkg-config: the prefix is found relative to the .pc file itself, so the same file
# serves `cmake --install --prefix`, DESTDIR staging and the Debian package.
function(vorad_pkgconfig_dir var dir)
    if(IS_ABSOLUTE "${dir}")
        set(${var} "${dir}" PARENT_SCOPE)
    else()
        set(${var} "\${prefix}/${dir}" PARENT_SCOPE)
    endif()
endfunction()
vorad_pkgconfig_dir(VORAD_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
vorad_pkgconfig_dir(VORAD_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(VORAD_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
    file(RELATIVE_PATH VORAD_PC_UP "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
    string(REGEX REPLACE "/$" "" VORAD_PC_UP "${VORAD_PC_UP}")
    set(VORAD_PC_PREFIX "\${pcfiledir}/${VORAD_PC_UP}")
endif()
# The thread library vorad links publicly (none where threads live in libc) and
# libatomic where small atomics need it. Only a static link needs them, hence
# Libs.private.
set(VORAD_PC_PRIVATE_LIBS ${CMAKE_THREAD_LIBS_INIT})
if(VORAD_NEEDS_LIBATOMIC)
    list(APPEND VORAD_PC_PRIVATE_LIBS -latomic)
endif()
if(VORAD_PC_PRIVATE_LIBS)
    list(JOIN VORAD_PC_PRIVATE_LIBS " " VORAD_PC_PRIVATE_LIBS)
    set(VORAD_PC_LIBS_PRIVATE "Libs.private: ${VORAD_PC_PRIVATE_LIBS}")
else()
    set(VORAD_PC_LIBS_PRIVATE "")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vorad.pc.in ${PROJECT_BINARY_DIR}/vorad.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vorad.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)

# Tools. Their targets may be defined anywhere in the tree, before or after this
# file is included, so the rules are added once the top-level directory has been
# read completely; a tool that is not part of this build is skipped. Each tool is
# its own component. In a private prefix an installed tool finds the library beside
# it through a relative RUNPATH, so that the prefix may be moved; where the library
# goes to a directory the loader searches anyway (/usr), the tool has no RUNPATH.
set(VORAD_TOOLS ksrec)
function(vorad_install_tools)
    set(systemLibDirs ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES}
        ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
    file(RELATIVE_PATH libFromBin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    foreach(tool IN LISTS VORAD_TOOLS)
        if(TARGET ${tool})
            if(NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST systemLibDirs)
                set_property(TARGET ${tool} PROPERTY INSTALL_RPATH "\$ORIGIN/${libFromBin}")
            endif()
            install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
                COMPONENT ${tool})
        endif()
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vorad_install_tools)

# SPDX-License-Identifier: MIT
# Debian packages: `cpack -G DEB` in a build directory configured with
# -DCMAKE_INSTALL_PREFIX=/usr (for the multiarch library directory). Included after
# VoradInstall.cmake, whose install rules name the components:
#
#   runtime      -> libvorad<major>  the shared library under its versioned names
#   development  -> libvorad-dev     headers, libvorad.so link or libvorad.a, CMake
#                                    package, vorad.pc
#   ksrec        -> ksrec            the record-file tool and its manual page
#
# A static build (BUILD_SHARED_LIBS=OFF) has no runtime package.
set(VORAD_DEB_RUNTIME libvorad${PROJECT_VERSION_MAJOR})
set(VORAD_DEB_RELEASE 1)
set(VORAD_DEB_VERSION ${PROJECT_VERSION}-${VORAD_DEB_RELEASE})

set(CPACK_PACKAGE_NAME vorad)
set(CPACK_PACKAGE_VENDOR "VORAD developers")
set(CPACK_PACKAGE_CONTACT "VORAD developers <dev@vorad.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "C++17 foundation class library")
set(CPACK_GENERATOR DEB)
# Debian packages live under /usr, whatever prefix the build was configured with.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEB_COMPONENT_INSTALL ON)
if(BUILD_SHARED_LIBS)
    set(CPACK_COMPONENTS_ALL runtime development ksrec)
else()
    set(CPACK_COMPONENTS_ALL development ksrec)
endif()

set(CPACK_DEBIAN_PACKAGE_SOURCE vorad)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VORAD_DEB_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Descriptions: a synopsis line, then lines of the extended description.
set(VORAD_DEB_ABOUT
    "VORAD has growable strings and byte buffers, a tokenizer, string tables,
object lists with ownership, sorted lists and pools, byte streams over files
and memory, a tagged record file format, time values and a table of callback
thunks.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${VORAD_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "C++17 foundation class library
${VORAD_DEB_ABOUT}

This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvorad-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "C++17 foundation class library (development files)
${VORAD_DEB_ABOUT}

This package holds the headers, the link library, the CMake package
(find_package(Vorad)) and the pkg-config file.")

set(CPACK_DEBIAN_KSREC_PACKAGE_NAME ksrec)
set(CPACK_DEBIAN_KSREC_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_KSREC_DESCRIPTION "tool to inspect, check and write tagged record files
ksrec lists the records of a tagged record file, counts them per tag, tells
whether a file is whole or where it is cut short, and writes a file from
records given as text.")

# Dependencies. dpkg-shlibdeps (package dpkg-dev) works out what the binaries need
# from the C and C++ runtime, reading the binaries' types with `file`; without
# either tool the packages name what a Debian 12 build needs.
find_program(VORAD_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(VORAD_FILE_PROGRAM file)
mark_as_advanced(VORAD_DPKG_SHLIBDEPS VORAD_FILE_PROGRAM)
set(VORAD_DEB_RUNTIME_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
if(VORAD_DPKG_SHLIBDEPS AND VORAD_FILE_PROGRAM)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
    # ksrec links the library of this build, which no installed package provides yet.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
    set(VORAD_DEB_C_DEPENDS "")
else()
    set(VORAD_DEB_C_DEPENDS ", ${VORAD_DEB_RUNTIME_DEPENDS}")
    set(missing "")
    if(NOT VORAD_DPKG_SHLIBDEPS)
        list(APPEND missing "dpkg-shlibdeps (package dpkg-dev)")
    endif()
    if(NOT VORAD_FILE_PROGRAM)
        list(APPEND missing "file (package file)")
    endif()
    list(JOIN missing " and " missing)
    message(STATUS "Debian packages: without ${missing}, the packages depend on "
                   "\"${VORAD_DEB_RUNTIME_DEPENDS}\" instead of what the binaries need")
endif()
if(BUILD_SHARED_LIBS)
    if(NOT CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
        set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${VORAD_DEB_RUNTIME_DEPENDS}")
    endif()
    # vorad-stringtable, a program of the development package, needs the C and C++
    # runtime itself.
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
        "${VORAD_DEB_RUNTIME} (= ${VORAD_DEB_VERSION}), ${VORAD_DEB_RUNTIME_DEPENDS}")
    set(CPACK_DEBIAN_KSREC_PACKAGE_DEPENDS
        "${VORAD_DEB_RUNTIME} (>= ${PROJECT_VERSION})${VORAD_DEB_C_DEPENDS}")
else()
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${VORAD_DEB_RUNTIME_DEPENDS}")
    if(NOT CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
        set(CPACK_DEBIAN_KSREC_PACKAGE_DEPENDS "${VORAD_DEB_RUNTIME_DEPENDS}")
    endif()
endif()
# vorad_add_string_tables runs windres with the Windows headers and cpp.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_RECOMMENDS
    "binutils-mingw-w64-x86-64, mingw-w64-x86-64-dev, cpp")

# The shared library package's control files: a shlibs file, so that packages built
# against libvorad.so.<major> depend on it, and an ldconfig trigger. Written here
# rather than generated by CPack, which needs `file` for it.
set(VORAD_DEB_CONTROL_DIR ${PROJECT_BINARY_DIR}/debian/${VORAD_DEB_RUNTIME})
file(CONFIGURE OUTPUT ${VORAD_DEB_CONTROL_DIR}/shlibs
    CONTENT "libvorad ${PROJECT_VERSION_MAJOR} ${VORAD_DEB_RUNTIME} (>= ${PROJECT_VERSION})\n")
file(CONFIGURE OUTPUT ${VORAD_DEB_CONTROL_DIR}/triggers CONTENT "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${VORAD_DEB_CONTROL_DIR}/shlibs ${VORAD_DEB_CONTROL_DIR}/triggers)

# usr/share/doc/<package>/copyright and changelog.Debian.gz in every package, and
# the lintian overrides. They are installed only into packages, never by a plain
# `cmake --install`.
set(VORAD_DEB_CHANGELOG ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${VORAD_DEB_CHANGELOG})
file(STRINGS ${VORAD_DEB_CHANGELOG} VORAD_DEB_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT VORAD_DEB_CHANGELOG_TOP MATCHES "^vorad \\(${VORAD_DEB_VERSION}\\) ")
    message(WARNING "cmake/debian/changelog does not begin with version ${VORAD_DEB_VERSION}")
endif()
# vorad_deb_lintian_overrides(PACKAGE COMPONENT): the tags lintian is told to
# leave alone in PACKAGE, each with its reason.
function(vorad_deb_lintian_overrides package component)
    set(file ${PROJECT_BINARY_DIR}/debian/${package}/lintian-overrides)
    file(CONFIGURE OUTPUT ${file} CONTENT "\
# Built from the project's own tree for direct installation, never uploaded to
# Debian, so there is no bug announcing the package for its first entry to close.
${package}: initial-upload-closes-no-bugs [usr/share/doc/${package}/changelog.Debian.gz:1]
")
    install(FILES ${file} RENAME ${package}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()
find_program(VORAD_GZIP gzip)
mark_as_advanced(VORAD_GZIP)
set(VORAD_DEB_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
if(VORAD_GZIP)
    # -n: no name or time stamp, so that the same changelog gives the same bytes.
    execute_process(COMMAND ${VORAD_GZIP} -9nc INPUT_FILE ${VORAD_DEB_CHANGELOG}
        OUTPUT_FILE ${VORAD_DEB_CHANGELOG_GZ} RESULT_VARIABLE VORAD_GZIP_RESULT)
endif()
if(NOT VORAD_GZIP OR NOT VORAD_GZIP_RESULT EQUAL 0)
    message(STATUS "Debian packages: gzip not found, the packages have no changelog")
    set(VORAD_DEB_CHANGELOG_GZ "")
endif()
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER ${component} upper)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${VORAD_DEB_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
        COMPONENT ${component} EXCLUDE_FROM_ALL)
    vorad_deb_lintian_overrides(${CPACK_DEBIAN_${upper}_PACKAGE_NAME} ${component})
endforeach()

# Staged files are finished for Debian before packing (no RUNPATH, compressed
# manual pages), and the library package's ldconfig scripts give way to its trigger.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/debian/ProjectConfig.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/FinishStagedFiles.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/UseLdconfigTrigger.cmake)
set(CPACK_VORAD_RUNTIME_PACKAGE ${VORAD_DEB_RUNTIME})
set(CPACK_VORAD_STRIP ${CMAKE_STRIP})
set(CPACK_VORAD_GZIP ${VORAD_GZIP})
if(NOT CMAKE_STRIP)
    message(STATUS "Debian packages: no strip program found; cpack -G DEB will fail")
endif()

include(CPack)

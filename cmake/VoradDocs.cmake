# SPDX-License-Identifier: MIT
# The API reference: the docs target (`cmake --build <build> --target docs`) writes
# HTML from the public headers into <build>/docs/html with Doxygen, every
# undocumented public class, member or function an error. With VORAD_BUILD_DOCS (on
# when Doxygen is installed) it is part of the default build and installed with the
# development files; without Doxygen there is no docs target and nothing to install.
find_package(Doxygen QUIET)
option(VORAD_BUILD_DOCS "Build and install the API reference (needs Doxygen)" ${DOXYGEN_FOUND})
if(NOT DOXYGEN_FOUND)
    if(VORAD_BUILD_DOCS)
        message(WARNING "vorad: VORAD_BUILD_DOCS is on but Doxygen is not installed")
    endif()
    message(STATUS "vorad: Doxygen not found (package doxygen); no docs target")
    return()
endif()

set(VORAD_DOCS_OUTPUT_DIR ${PROJECT_BINARY_DIR}/docs)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Doxyfile.in ${VORAD_DOCS_OUTPUT_DIR}/Doxyfile @ONLY)
file(GLOB VORAD_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/vorad/*.h)
add_custom_command(OUTPUT ${VORAD_DOCS_OUTPUT_DIR}/html/index.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${VORAD_DOCS_OUTPUT_DIR}/html
    COMMAND Doxygen::doxygen ${VORAD_DOCS_OUTPUT_DIR}/Doxyfile
    DEPENDS ${VORAD_PUBLIC_HEADERS} ${VORAD_DOCS_OUTPUT_DIR}/Doxyfile
    COMMENT "Writing the API reference (Doxygen) to ${VORAD_DOCS_OUTPUT_DIR}/html"
    VERBATIM)
if(VORAD_BUILD_DOCS)
    add_custom_target(docs ALL DEPENDS ${VORAD_DOCS_OUTPUT_DIR}/html/index.html)
    install(DIRECTORY ${VORAD_DOCS_OUTPUT_DIR}/html
        DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT development)
else()
    add_custom_target(docs DEPENDS ${VORAD_DOCS_OUTPUT_DIR}/html/index.html)
endif()

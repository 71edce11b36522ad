# Debian package of the library, its headers, CMake and pkg-config files and its
# tools: `cpack -G DEB` in a build directory. Included after VoradInstall.cmake.
set(CPACK_PACKAGE_NAME vorad)
set(CPACK_PACKAGE_VENDOR "VORAD developers")
set(CPACK_PACKAGE_CONTACT "VORAD developers <dev@vorad.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "C++17 foundation class library")
set(CPACK_PACKAGE_DESCRIPTION
    "Growable strings and byte buffers, object lists with ownership, sorted lists and \
pools, byte streams over files and memory, a tagged record file format, time values \
and a callback thunk table, with the headers, CMake package and pkg-config file to \
build against it and the record-file tool.")
set(CPACK_GENERATOR DEB)
# Debian packages live under /usr, whatever prefix the build was configured with.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A shlibs file, so packages built against libvorad.so.1 depend on this package.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
find_program(VORAD_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(VORAD_DPKG_SHLIBDEPS)
if(VORAD_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    # What the library and its tools need at run time on Debian 12.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
endif()

include(CPack)

# SPDX-License-Identifier: MIT
# CPack post-build script: CPack's DEB generator gives a package that installs a
# shared library under /usr/lib postinst and postrm scripts that run ldconfig. Debian
# runs ldconfig through the trigger the package carries instead, so the library
# package is rebuilt without those scripts. dpkg-deb does the unpacking and packing.
set(package_prefix "${CPACK_VORAD_RUNTIME_PACKAGE}_")
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name "${deb}" NAME)
    string(FIND "${name}" "${package_prefix}" at)
    if(NOT at EQUAL 0)
        continue()
    endif()
    find_program(dpkg_deb dpkg-deb)
    if(NOT dpkg_deb)
        message(FATAL_ERROR "dpkg-deb (package dpkg) is needed to give ${name} its "
                            "ldconfig trigger in place of ldconfig scripts")
    endif()
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND ${dpkg_deb} --raw-extract "${deb}" "${tree}"
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb could not unpack ${name}")
    endif()
    foreach(script postinst postrm)
        set(path "${tree}/DEBIAN/${script}")
        if(EXISTS "${path}")
            file(STRINGS "${path}" lines REGEX "^[ \t]*[^ \t#]")
            list(FILTER lines EXCLUDE REGEX "^(set -e|if .*|[ \t]*ldconfig|fi)$")
            if(lines)
                message(FATAL_ERROR "${name}: ${script} does more than run ldconfig")
            endif()
            file(REMOVE "${path}")
        endif()
    endforeach()
    execute_process(COMMAND ${dpkg_deb} --root-owner-group -Zgzip --build "${tree}" "${deb}"
        OUTPUT_QUIET RESULT_VARIABLE result)
    file(REMOVE_RECURSE "${tree}")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb could not pack ${name}")
    endif()
endforeach()

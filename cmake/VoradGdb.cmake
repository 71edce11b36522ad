# SPDX-License-Identifier: MIT
# The GDB pretty-printers (tools/gdb/vorad_printers.py), in the development
# component. GDB loads share/gdb/auto-load/<real path of a loaded file>-gdb.py by
# itself; it resolves the library's links first, so the file is named for the
# library's real file (libvorad.so.<version>), and a library reached through /lib on
# a merged-/usr system resolves to the same /usr/lib path. A static program sources
# the copy in share/vorad/gdb.
set(VORAD_GDB_PRINTERS ${PROJECT_SOURCE_DIR}/tools/gdb/vorad_printers.py)
install(FILES ${VORAD_GDB_PRINTERS}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/vorad/gdb
    COMPONENT development)
if(BUILD_SHARED_LIBS)
    install(FILES ${VORAD_GDB_PRINTERS}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gdb/auto-load${CMAKE_INSTALL_FULL_LIBDIR}
        RENAME libvorad.so.${PROJECT_VERSION}-gdb.py
        COMPONENT development)
endif()

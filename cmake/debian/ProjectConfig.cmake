# SPDX-License-Identifier: MIT
# CPack project config: read by cpack before each generator runs. Each Debian
# package's description starts with its own synopsis line, so the project summary
# is not put in front of it.
if(CPACK_GENERATOR STREQUAL "DEB")
    unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()

# SPDX-License-Identifier: MIT
# Hardening flags for everything the project builds (library, tools, tests), on by
# default (VORAD_HARDENING):
#   -fstack-protector-strong           canaries in functions with local arrays or
#                                      address-taken locals
#   -D_FORTIFY_SOURCE=2                checked libc calls, in the optimised build
#                                      types only (it needs the optimiser; Debug,
#                                      the sanitizer presets and a build without a
#                                      type are left without it)
#   -Wl,-z,relro,-z,now                full RELRO: relocations resolved at load time,
#                                      then made read-only
#   -fcf-protection=full (x86-64)      IBT landing pads and shadow-stack compatible
#   -mbranch-protection=standard (arm64) BTI landing pads and return-address signing
# The last two give every object the GNU property the thunk code declares, so that
# an object of the library never drops the marking of a link. Flags the build is
# already given (Debian's dpkg-buildflags, a user's CXXFLAGS) are not repeated.
option(VORAD_HARDENING "Build with stack protector, fortified libc calls, full RELRO and CET/BTI" ON)
if(NOT VORAD_HARDENING)
    return()
endif()
include(CheckCXXCompilerFlag)

set(vorad_given_flags "${CMAKE_CXX_FLAGS} ${CMAKE_C_FLAGS}")
set(vorad_hardening_flags "")
# vorad_harden(FLAG VAR PATTERN): adds FLAG when the compiler takes it and no flag
# matching PATTERN was given already.
function(vorad_harden flag var pattern)
    if(vorad_given_flags MATCHES "${pattern}")
        return()
    endif()
    check_cxx_compiler_flag(${flag} ${var})
    if(${var})
        list(APPEND vorad_hardening_flags ${flag})
        set(vorad_hardening_flags ${vorad_hardening_flags} PARENT_SCOPE)
    endif()
endfunction()

vorad_harden(-fstack-protector-strong VORAD_HAS_STACK_PROTECTOR "-f(no-)?stack-protector")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    vorad_harden(-fcf-protection=full VORAD_HAS_CF_PROTECTION "-fcf-protection")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    vorad_harden(-mbranch-protection=standard VORAD_HAS_BRANCH_PROTECTION "-mbranch-protection")
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${vorad_hardening_flags}>")
if(NOT vorad_given_flags MATCHES "_FORTIFY_SOURCE")
    add_compile_options("$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:-D_FORTIFY_SOURCE=2>")
endif()
if(NOT "${CMAKE_SHARED_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-z,now")
    add_link_options(-Wl,-z,relro,-z,now)
endif()

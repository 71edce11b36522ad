# SPDX-License-Identifier: MIT
# Whether 1- and 2-byte atomic exchanges (std::atomic<bool>::exchange and the like) link
# as they are, or need libatomic, as on targets whose compiler calls __atomic_exchange_1
# out of line. Sets VORAD_NEEDS_LIBATOMIC; fails when neither works.
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)

set(vorad_atomic_probe [[
#include <atomic>
#include <cstdint>
std::atomic<bool> flag{false};
std::atomic<std::uint16_t> half{0};
int main() {
    const bool was = flag.exchange(true);
    return static_cast<int>(half.exchange(1)) + (was ? 1 : 0);
}
]])

cmake_push_check_state(RESET)
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles("${vorad_atomic_probe}" VORAD_ATOMICS_LINK_AS_THEY_ARE)
if(VORAD_ATOMICS_LINK_AS_THEY_ARE)
    set(VORAD_NEEDS_LIBATOMIC OFF)
else()
    set(CMAKE_REQUIRED_LIBRARIES atomic)
    check_cxx_source_compiles("${vorad_atomic_probe}" VORAD_ATOMICS_LINK_WITH_LIBATOMIC)
    if(NOT VORAD_ATOMICS_LINK_WITH_LIBATOMIC)
        message(FATAL_ERROR "vorad: small atomic exchanges link neither as they are nor with -latomic")
    endif()
    set(VORAD_NEEDS_LIBATOMIC ON)
endif()
cmake_pop_check_state()
message(STATUS "vorad: small atomics need libatomic: ${VORAD_NEEDS_LIBATOMIC}")

// SPDX-License-Identifier: MIT
// Whether the test programs run under a user-mode emulator (a cross build whose tests
// run under qemu-user), and the command that starts another target program there.
// The build defines VORAD_TEST_LAUNCHER as the emulator's arguments, each a string
// literal followed by a comma; it is empty or absent in a native build. Header-only
// and free of the library.
#ifndef VORAD_TESTS_SUPPORT_EMULATOR_H
#define VORAD_TESTS_SUPPORT_EMULATOR_H

#include <string>
#include <vector>

#ifndef VORAD_TEST_LAUNCHER
#define VORAD_TEST_LAUNCHER
#endif

namespace vorad::test {

// The words that go before a target program's path to run it: none natively; the
// emulator and its options in a cross build, where the kernel cannot run the program.
inline std::vector<std::string> targetLauncher() {
    return {VORAD_TEST_LAUNCHER};
}

inline bool underEmulator() {
    return !targetLauncher().empty();
}

}  // namespace vorad::test

#endif  // VORAD_TESTS_SUPPORT_EMULATOR_H

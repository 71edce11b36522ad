// SPDX-License-Identifier: MIT
// Runs a program under the kernel's memory-deny-write-execute policy, which the
// program inherits across exec:  mdwe_launcher PROGRAM [ARGUMENT...]
// Exits with 77 (a skip) where the policy is not available, with the reason printed.
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "emulator.h"
#include "mdwe.h"

namespace {

constexpr int kSkipped = 77;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    if (vorad::test::underEmulator()) {
        std::puts(
            "skipped: under qemu-user the policy binds the emulator, which runs guest "
            "code without making guest pages executable");
        return kSkipped;
    }
    if (prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN, 0L, 0L, 0L) != 0) {
        const int error = errno;
        utsname name{};
        uname(&name);
        std::printf(
            "skipped: this kernel (Linux %s) refuses PR_SET_MDWE (%s); the policy needs "
            "Linux 6.3 or later\n",
            name.release, std::strerror(error));
        return kSkipped;
    }
    execv(argv[1], argv + 1);
    std::fprintf(stderr, "%s: cannot run %s: %s\n", argv[0], argv[1], std::strerror(errno));
    return 127;
}

// SPDX-License-Identifier: MIT
// The kernel's memory-deny-write-execute policy (Linux 6.3 and later), whose prctl
// names older C library headers lack.
#ifndef VORAD_TESTS_SUPPORT_MDWE_H
#define VORAD_TESTS_SUPPORT_MDWE_H

#include <sys/prctl.h>
#include <sys/utsname.h>

#include <string>

#include "emulator.h"

#ifndef PR_SET_MDWE
#define PR_SET_MDWE 65
#endif
#ifndef PR_GET_MDWE
#define PR_GET_MDWE 66
#endif
#ifndef PR_MDWE_REFUSE_EXEC_GAIN
#define PR_MDWE_REFUSE_EXEC_GAIN 1
#endif

namespace vorad::test {

// Whether this kernel has the memory-deny-write-execute policy for the test programs;
// the reason when not.
inline bool mdweAvailable(std::string& reason) {
    if (underEmulator()) {
        reason =
            "under qemu-user the policy binds the emulator, which runs guest code without "
            "making guest pages executable";
        return false;
    }
    if (prctl(PR_GET_MDWE, 0L, 0L, 0L, 0L) >= 0) {
        return true;
    }
    utsname name{};
    uname(&name);
    reason = std::string("this kernel (Linux ") + name.release +
             ") lacks PR_SET_MDWE, which needs Linux 6.3 or later";
    return false;
}

}  // namespace vorad::test

#endif  // VORAD_TESTS_SUPPORT_MDWE_H

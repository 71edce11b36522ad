// SPDX-License-Identifier: MIT
// The kernel's memory-deny-write-execute policy (Linux 6.3 and later), whose prctl
// names older C library headers lack.
#ifndef VORAD_TESTS_SUPPORT_MDWE_H
#define VORAD_TESTS_SUPPORT_MDWE_H

#include <sys/prctl.h>

#ifndef PR_SET_MDWE
#define PR_SET_MDWE 65
#endif
#ifndef PR_GET_MDWE
#define PR_GET_MDWE 66
#endif
#ifndef PR_MDWE_REFUSE_EXEC_GAIN
#define PR_MDWE_REFUSE_EXEC_GAIN 1
#endif

#endif  // VORAD_TESTS_SUPPORT_MDWE_H

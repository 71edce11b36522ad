// SPDX-License-Identifier: MIT
// Makes chosen system calls fail for a process and every program it runs, as a
// sandbox would: a seccomp filter, for a forked child before it runs what is tested.
// Header-only and free of the library.
#ifndef VORAD_TESTS_SUPPORT_SECCOMP_REFUSE_H
#define VORAD_TESTS_SUPPORT_SECCOMP_REFUSE_H

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <cstddef>
#include <vector>

namespace vorad::test {

// A seccomp filter that makes each of the system calls numbered `calls` fail with
// `error`. Built before fork, so that the child only makes system calls to install it.
class SystemCallRefusal {
  public:
    SystemCallRefusal(const std::vector<long>& calls, int error) {
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        const auto refusal = SECCOMP_RET_ERRNO | (static_cast<__u32>(error) & SECCOMP_RET_DATA);
        for (long call : calls) {
            // Equal: on to the refusal; otherwise past it to the next comparison.
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call), 0, 1));
            filter.push_back(BPF_STMT(BPF_RET | BPF_K, refusal));
        }
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }

    // Puts the filter in force for this process and what it runs from now on; false,
    // with nothing changed, where the kernel (or an emulator) takes no filter.
    bool install() const {
        sock_fprog program{static_cast<unsigned short>(filter.size()),
                           const_cast<sock_filter*>(filter.data())};
        return prctl(PR_SET_NO_NEW_PRIVS, 1L, 0L, 0L, 0L) == 0 &&
               prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0L, 0L) == 0;
    }

  private:
    std::vector<sock_filter> filter;
};

}  // namespace vorad::test

#endif  // VORAD_TESTS_SUPPORT_SECCOMP_REFUSE_H

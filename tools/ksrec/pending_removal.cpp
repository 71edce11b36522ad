// SPDX-License-Identifier: MIT
#include "pending_removal.h"

#include <unistd.h>

#include <atomic>
#include <vector>

namespace ksrec {
namespace {

std::atomic<const char*> pendingName{nullptr};

extern "C" void removePendingAndRaise(int signal) {
    if (const char* name = pendingName.load()) {
        unlink(name);
    }
    // SA_RESETHAND has restored the default action, SA_NODEFER left the signal
    // unblocked: this ends the process as the signal would have.
    raise(signal);
}

// Every signal whose default action ends the process (with or without a core)
// and that a handler can catch.
std::vector<int> terminatingSignals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        signals.push_back(signal);
    }
    return signals;
}

}  // namespace

namespace pending_removal {

void watch() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    struct sigaction action {};
    action.sa_handler = removePendingAndRaise;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigfillset(&action.sa_mask);
    for (int signal : terminatingSignals()) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            // Other signals wait while the name is removed; this one, raised
            // again, does not.
            sigdelset(&action.sa_mask, signal);
            sigaction(signal, &action, nullptr);
            sigaddset(&action.sa_mask, signal);
        }
    }
}

void set(const char* name) {
    pendingName.store(name);
}

}  // namespace pending_removal

SignalBlock::SignalBlock() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
}

SignalBlock::~SignalBlock() {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace ksrec

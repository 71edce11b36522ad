// SPDX-License-Identifier: MIT
// The one temporary file name that a terminating signal must not leave behind.
//
// watch() installs, once, a handler for every signal whose default action ends
// the process and that can be caught, except those the caller ignores (under
// nohup or `trap '' HUP` they stay ignored). The handler removes the name given
// to set(), if any, restores the default action and raises the signal again, so
// that the exit status still tells what happened.
#ifndef VORAD_TOOLS_KSREC_PENDING_REMOVAL_H
#define VORAD_TOOLS_KSREC_PENDING_REMOVAL_H

#include <signal.h>

namespace ksrec {

namespace pending_removal {

// Installs the handlers (once per process).
void watch();
// The name to remove on a signal; null for none. `name` must stay valid until
// replaced. Call with signals blocked (SignalBlock) when the file is made or
// renamed in the same step, so that no signal falls between.
void set(const char* name);

}  // namespace pending_removal

// Blocks every signal that can be blocked while it lives.
class SignalBlock {
  public:
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

  private:
    sigset_t previous;
};

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_PENDING_REMOVAL_H

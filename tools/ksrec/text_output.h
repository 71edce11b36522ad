// SPDX-License-Identifier: MIT
// What a command writes to standard output, with the first failure kept: its
// errno from the very write or flush that failed, so that it is reported once and
// with the real reason (ENOSPC, EPIPE, ...), and so that reading can stop there.
#ifndef VORAD_TOOLS_KSREC_TEXT_OUTPUT_H
#define VORAD_TOOLS_KSREC_TEXT_OUTPUT_H

#include <cstdio>
#include <string_view>

namespace ksrec {

class TextOutput {
  public:
    explicit TextOutput(std::FILE* out) : out(out) {}

    // Writes `bytes`; false once any write has failed (nothing more is written).
    bool write(std::string_view bytes);
    // Writes `line` and a line end.
    bool line(std::string_view text) { return write(text) && write("\n"); }
    // Flushes what is buffered; false once any write or flush has failed.
    bool flush();
    bool failed() const { return error != 0; }
    // The errno of the first failure, or 0.
    int reason() const { return error; }

  private:
    void noteFailure();

    std::FILE* out;
    int error = 0;
};

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_TEXT_OUTPUT_H

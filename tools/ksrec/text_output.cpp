// SPDX-License-Identifier: MIT
#include "text_output.h"

#include <cerrno>

namespace ksrec {

// Writes to a stdio stream until the first failure and nothing after it. write and flush clear
// errno before their call, so that noteFailure keeps that call's own reason, or EIO when it left
// none.
void TextOutput::noteFailure() {
    if (error == 0) {
        error = errno != 0 ? errno : EIO;
    }
}

bool TextOutput::write(std::string_view bytes) {
    if (error != 0) {
        return false;
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::ferror(out) != 0) {
        noteFailure();
    }
    return error == 0;
}

bool TextOutput::flush() {
    if (error != 0) {
        return false;
    }
    errno = 0;
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        noteFailure();
    }
    return error == 0;
}

}  // namespace ksrec

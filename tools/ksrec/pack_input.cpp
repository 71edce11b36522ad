// SPDX-License-Identifier: MIT
#include "pack_input.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace ksrec {

// Hands out pack records one at a time from one of two readers built over the same stream. The
// json flag is fixed here, so each next() call goes to the same reader. The text path counts lines
// itself, while the JSON path asks its reader for the line and for any read error. Both fail
// helpers store the message and return false, so a caller can return their result directly.
PackInput::PackInput(std::FILE* in, std::string name, bool json)
    : name(std::move(name)), json(json), lines(in), objects(in) {}

bool PackInput::next(std::uint16_t& tag, std::string& data) {
    return json ? nextJson(tag, data) : nextLine(tag, data);
}

bool PackInput::fail(std::uint64_t line, const std::string& reason) {
    message = name + ":" + std::to_string(line) + ": " + reason;
    return false;
}

bool PackInput::failRead(int error) {
    // An error of 0 means the cause is not known; EIO then keeps the message from reporting
    // success.
    message = name + ": " + std::strerror(error != 0 ? error : EIO);
    return false;
}

bool PackInput::nextLine(std::uint16_t& tag, std::string& data) {
    errno = 0;
    while (lines.next(line)) {
        ++lineNumber;
        if (lines.tooLong()) {
            return fail(lineNumber,
                        "longer than " + std::to_string(LineReader::kMaxLineLength) + " bytes");
        }
        PackLine parsed = parsePackLine(line);
        if (parsed.kind == PackLine::Kind::kError) {
            return fail(lineNumber, parsed.reason);
        }
        if (parsed.kind == PackLine::Kind::kRecord) {
            tag = parsed.tag;
            data = std::move(parsed.data);
            return true;
        }
        // Parsing may have changed errno, and failRead() must see only what the next read sets.
        errno = 0;
    }
    if (lines.failed()) {
        return failRead(errno);
    }
    return false;
}

bool PackInput::nextJson(std::uint16_t& tag, std::string& data) {
    std::string reason;
    JsonRecord record;
    switch (objects.next(record, reason)) {
        case JsonRecordReader::Result::kRecord:
            tag = record.tag;
            data = std::move(record.data);
            reservedWord = record.reserved;
            return true;
        case JsonRecordReader::Result::kEnd:
            return false;
        case JsonRecordReader::Result::kError:
            break;
    }
    if (objects.readError() != 0) {
        return failRead(objects.readError());
    }
    return fail(objects.line(), reason);
}

}  // namespace ksrec

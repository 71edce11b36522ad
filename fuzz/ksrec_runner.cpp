// SPDX-License-Identifier: MIT
#include "ksrec_runner.h"

#include <cstdio>
#include <cstdlib>

#include "commands.h"
#include "fuzz_support.h"
#include "pack_input.h"
#include "record_reader.h"

namespace vorad::fuzz {
namespace {

// A stdio stream that collects what is written into a string.
class Collector {
  public:
    Collector() : stream(open_memstream(&buffer, &size)) { FUZZ_CHECK(stream != nullptr); }
    // The stream is still open here only if text() never ran. It is closed before the free because
    // fclose may still flush into the buffer.
    ~Collector() {
        if (stream != nullptr) {
            std::fclose(stream);
        }
        std::free(buffer);
    }
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    std::FILE* file() const { return stream; }
    // Works once per object: closing the stream is what brings buffer and size up to date.
    // Building from the size keeps NUL bytes in the output.
    std::string text() {
        FUZZ_CHECK(std::fclose(stream) == 0);
        stream = nullptr;
        return std::string(buffer, size);
    }

  private:
    // Declared before the stream so that these initializers run first and cannot overwrite what
    // open_memstream stores through their addresses.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream;
};

}  // namespace

ksrec::Options ksrecOptions(ksrec::Command command, bool json) {
    ksrec::Options options;
    options.command = command;
    options.json = json;
    options.files = {"-"};
    return options;
}

std::FILE* readingStream(const std::string& bytes) {
    // The cast only satisfies fmemopen's signature; mode "rb" never writes to the bytes.
    std::FILE* in = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    FUZZ_CHECK(in != nullptr);
    return in;
}

CommandRun runKsrec(const ksrec::Options& options, const std::string& input) {
    std::FILE* in = readingStream(input);
    Collector out;
    Collector err;
    CommandRun run;
    run.status = ksrec::runCommand(options, ksrec::Io{in, out.file(), err.file()});
    std::fclose(in);
    run.out = out.text();
    run.err = err.text();
    return run;
}

bool parsePackInput(const std::string& text, bool json, std::vector<PackedRecord>& records,
                    std::string& error) {
    std::FILE* in = readingStream(text);
    ksrec::PackInput input(in, "fuzz", json);
    records.clear();
    PackedRecord record{};
    // Both the end of input and a bad record end this loop, so only the error text tells them
    // apart. Records read before a bad one stay in the vector.
    while (input.next(record.tag, record.data)) {
        records.push_back(record);
    }
    error = input.error();
    std::fclose(in);
    return error.empty();
}

std::string framed(const std::vector<PackedRecord>& records) {
    std::string bytes;
    for (const PackedRecord& record : records) {
        bytes += framedRecord(record.tag, record.data);
    }
    return bytes;
}

}  // namespace vorad::fuzz

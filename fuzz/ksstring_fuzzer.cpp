// SPDX-License-Identifier: MIT
// KsString operation sequences against a model of its block: the bytes whose
// values are defined, the length, and the capacity that the growth rule gives. The
// fuzzer may make any allocation fail; the model then expects the operation to
// leave the string as it was and one out-of-memory box.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "vorad/vorad.h"

namespace {

using vorad::fuzz::allocations;
using vorad::fuzz::consumeText;
using vorad::fuzz::failNextAllocation;
using vorad::fuzz::failurePending;
using vorad::fuzz::outOfMemoryBoxes;

constexpr std::size_t kGrowthStep = 16;
constexpr std::size_t kLongestText = 65519;

bool digitOrPoint(char c) {
    return c == '.' || (c >= '0' && c <= '9');
}

char foldCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Bytes 0, 1, ..., 255, 0, 1, ... for any text of up to 64 KB, made once: a loop
// per use made long inputs slow.
const std::string& countingBytes() {
    static const std::string bytes = [] {
        std::string made(65536 + 256, '\0');
        for (std::size_t i = 0; i < made.size(); ++i) {
            made[i] = static_cast<char>(i);
        }
        return made;
    }();
    return bytes;
}

struct StringModel {
    std::string known;  // the bytes at the start of the block whose values are defined
    std::size_t length = 0;
    std::size_t capacity = 0;
    std::size_t allocations = 0;
    std::size_t boxes = 0;
    bool failNext = false;  // the next allocation will be refused

    // Whether an allocation the model expects succeeds; a refused one shows a box.
    bool allocate() {
        if (failNext) {
            failNext = false;
            ++boxes;
            return false;
        }
        ++allocations;
        return true;
    }

    // The growth rule: false (box shown, nothing changed) when the string cannot grow.
    bool grow(std::size_t newLength) {
        if (capacity > newLength) {
            length = newLength;
            return true;
        }
        if (newLength > kLongestText) {
            ++boxes;
            return false;
        }
        if (!allocate()) {
            return false;
        }
        // Only the text and the byte after it move to the new block.
        known.resize(length == 0 ? 0 : std::min(known.size(), length + 1));
        capacity = kGrowthStep * (newLength / kGrowthStep + 1);
        length = newLength;
        return true;
    }

    // Records bytes written at `pos`; bytes after a gap of unknown ones are not kept.
    void write(std::size_t pos, const std::string& bytes) {
        if (pos > known.size()) {
            return;
        }
        known.replace(pos, std::min(bytes.size(), known.size() - pos), bytes);
    }

    void reset() {
        known.clear();
        length = 0;
        capacity = 0;
    }

    // Position of the first NUL at or after `from` among the known bytes.
    std::optional<std::size_t> terminator(std::size_t from) const {
        const std::size_t at = known.find('\0', from);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        return at;
    }

    // The NUL-terminated text str() gives, when its bytes are known.
    std::optional<std::string> text() const {
        if (length == 0) {
            return std::string();
        }
        const auto end = terminator(0);
        if (!end) {
            return std::nullopt;
        }
        return known.substr(0, *end);
    }
};

class Session {
  public:
    explicit Session(FuzzedDataProvider& input) : input(input) {}

    void run() {
        while (input.remaining_bytes() > 0) {
            step();
            verify();
        }
    }

  private:
    void appendText(const std::string& text, const char* source) {
        string.append(source);
        if (text.empty()) {
            return;
        }
        const std::size_t old = model.length;
        if (model.grow(old + text.size())) {
            model.write(old, text + '\0');
        }
    }

    void assignText(const std::string& text, const char* source) {
        string = source;
        if (text.empty()) {
            model.reset();
        } else if (model.grow(text.size())) {
            model.write(0, text + '\0');
        }
    }

    template <typename Integer>
    void appendNumber() {
        const Integer value = input.ConsumeIntegral<Integer>();
        string << value;
        const std::string digits = std::to_string(value);
        const std::size_t old = model.length;
        if (model.grow(old + digits.size())) {
            model.write(old, digits + '\0');
        }
    }

    // A position near the text, now and then anywhere in 16 bits.
    std::uint16_t position() {
        if (input.ConsumeIntegralInRange(0, 7) == 0) {
            return input.ConsumeIntegral<std::uint16_t>();
        }
        return static_cast<std::uint16_t>(
            input.ConsumeIntegralInRange<std::size_t>(0, model.length + 2));
    }

    void step() {
        switch (input.ConsumeIntegralInRange(0, 17)) {
            case 0: {
                const std::string text = consumeText(input, 300);
                assignText(text, text.c_str());
                break;
            }
            case 1: {  // assign part of the string's own text
                const auto text = model.text();
                if (text && !text->empty()) {
                    const std::size_t from =
                        input.ConsumeIntegralInRange<std::size_t>(0, text->size() - 1);
                    assignText(text->substr(from), string.str() + from);
                }
                break;
            }
            case 2: {
                const std::string text = consumeText(input, 300);
                if (input.ConsumeBool()) {
                    appendText(text, text.c_str());
                } else {
                    appendText("", nullptr);  // null appends nothing
                }
                break;
            }
            case 3: {  // append part of the string's own text
                const auto text = model.text();
                if (text && !text->empty()) {
                    const std::size_t from =
                        input.ConsumeIntegralInRange<std::size_t>(0, text->size() - 1);
                    appendText(text->substr(from), string.str() + from);
                }
                break;
            }
            case 4: {
                const char c = input.ConsumeIntegral<char>();
                string.append(c);
                const std::size_t old = model.length;
                if (model.grow(old + 1)) {
                    model.write(old, std::string{c, '\0'});
                }
                break;
            }
            case 5:
                switch (input.ConsumeIntegralInRange(0, 5)) {
                    case 0:
                        appendNumber<short>();
                        break;
                    case 1:
                        appendNumber<unsigned short>();
                        break;
                    case 2:
                        appendNumber<int>();
                        break;
                    case 3:
                        appendNumber<unsigned>();
                        break;
                    case 4:
                        appendNumber<long>();
                        break;
                    default:
                        appendNumber<unsigned long long>();
                        break;
                }
                break;
            case 6:
                insert();
                break;
            case 7:
                grow();
                break;
            case 8:
                nullTerminate();
                break;
            case 9:
                string.reset();
                model.reset();
                break;
            case 10: {  // write through operator[]
                const std::uint16_t at = position();
                const char c = input.ConsumeIntegral<char>();
                string[at] = c;
                if (model.length != 0 && at <= model.length) {
                    model.write(at, std::string(1, c));
                }
                break;
            }
            case 11:
                copies();
                break;
            case 12:
                failNextAllocation();
                model.failNext = true;
                break;
            case 13:
                findChar();
                break;
            case 14:
                findCharRev();
                break;
            case 15: {
                const std::string other = consumeText(input, 40);
                const auto text = model.text();
                const std::int16_t equal = string == other.c_str();
                if (text) {
                    bool same = text->size() == other.size();
                    for (std::size_t i = 0; same && i < other.size(); ++i) {
                        same = foldCase((*text)[i]) == foldCase(other[i]);
                    }
                    FUZZ_CHECK(equal == (same ? 1 : 0));
                }
                break;
            }
            case 16:
                isNumber();
                break;
            default: {
                const std::string text = consumeText(input, 20);
                const bool number = std::all_of(text.begin(), text.end(), digitOrPoint);
                FUZZ_CHECK(ISVALIDNUMBER(text.c_str()) == (number ? 1 : 0));
                FUZZ_CHECK(ISVALIDNUMBER(nullptr) == 1);
                break;
            }
        }
    }

    void insert() {
        const std::uint16_t at = position();
        const char c = input.ConsumeIntegral<char>();
        const std::int16_t result = string.insertChar(c, at);
        const std::size_t old = model.length;
        if (at >= old) {
            FUZZ_CHECK(result == 0);
            return;
        }
        if (!model.grow(old + 1)) {
            FUZZ_CHECK(result == 0);
            return;
        }
        FUZZ_CHECK(result == 1);
        // The bytes from `at` up to the old terminator position move up by one.
        std::string& k = model.known;
        if (at > k.size()) {
            return;
        }
        const std::string moved = k.substr(at, std::min(k.size(), old + 1) - at);
        const std::string tail = k.size() > old + 2 ? k.substr(old + 2) : "";
        k = k.substr(0, at) + c + moved + (moved.size() == old + 1 - at ? tail : "");
    }

    void grow() {
        std::size_t target;
        switch (input.ConsumeIntegralInRange(0, 9)) {
            case 0:
                target = input.ConsumeIntegral<std::uint16_t>();
                break;
            case 1:
                target = kLongestText + input.ConsumeIntegralInRange(-1, 1);
                break;
            default:
                target = input.ConsumeIntegralInRange<std::size_t>(0, model.length + 40);
                break;
        }
        target = std::min<std::size_t>(target, 0xFFFF);  // grow() takes 16 bits
        const std::int16_t result = string.grow(static_cast<std::uint16_t>(target));
        const std::size_t old = model.length;
        const bool grown = model.grow(target);
        FUZZ_CHECK(result == (grown ? 1 : 0));
        if (grown && target > old) {
            // Give the new bytes values through the block operator[] hands out for
            // the first of them (one call: a call per byte made long inputs slow).
            const auto fill = input.ConsumeIntegral<std::uint8_t>();
            const std::string bytes = countingBytes().substr((fill + old) % 256, target - old);
            std::memcpy(&string[static_cast<std::uint16_t>(old)], bytes.data(), bytes.size());
            model.write(old, bytes);
        }
    }

    void nullTerminate() {
        const std::uint16_t at = position();
        string.nullTerminate(at);
        if (model.length == 0) {
            return;  // the empty text counts 0 whatever was written
        }
        if (at <= model.length) {
            model.write(at, std::string(1, '\0'));
        }
        const auto end = model.terminator(0);
        if (end) {
            model.length = *end;
        } else {
            // No known NUL: the recount reads bytes the model does not know, but
            // it must stay inside the block.
            FUZZ_CHECK(string.len() < model.capacity);
            model.length = string.len();
        }
    }

    // Copy construction and copy assignment take the text str() gives.
    void copies() {
        const auto text = model.text();
        if (!text) {
            return;
        }
        {
            KsString copy(string);
            const bool copied = text->empty() || model.allocate();
            FUZZ_CHECK(std::string(copy.str(), copy.len()) == (copied ? *text : ""));
            FUZZ_CHECK(copy.str()[copy.len()] == '\0');
        }
        KsString assigned("previous");
        const bool previousStored = model.allocate();
        assigned = string;
        std::string expected = *text;
        if (!text->empty() && (!previousStored || text->size() >= kGrowthStep) &&
            !model.allocate()) {
            expected = previousStored ? "previous" : "";
        }
        FUZZ_CHECK(std::string(assigned.str(), assigned.len()) == expected);
    }

    void findChar() {
        const char c = input.ConsumeIntegral<char>();
        const std::uint16_t start = position();
        const std::int32_t found = string.findChar(c, start);
        if (model.length == 0 || start >= model.length) {
            FUZZ_CHECK(found == -1);
            return;
        }
        const std::size_t end = std::min(model.length, model.known.size());
        const std::size_t at =
            start < end ? model.known.substr(0, end).find(c, start) : std::string::npos;
        if (at != std::string::npos) {
            FUZZ_CHECK(found == static_cast<std::int32_t>(at));
        } else if (model.known.size() >= model.length) {
            FUZZ_CHECK(found == -1);
        }
    }

    void findCharRev() {
        const char c = input.ConsumeIntegral<char>();
        const std::uint16_t start = position();
        const std::int32_t found = string.findCharRev(c, start);
        if (model.length == 0 || start >= model.length) {
            FUZZ_CHECK(found == -1);
            return;
        }
        const auto end = model.terminator(start);
        if (!end) {
            return;
        }
        if (c == '\0') {
            FUZZ_CHECK(found == static_cast<std::int32_t>(*end));
            return;
        }
        const std::size_t at = model.known.substr(start, *end - start).rfind(c);
        FUZZ_CHECK(found == (at == std::string::npos ? -1 : static_cast<std::int32_t>(start + at)));
    }

    void isNumber() {
        const std::int16_t number = string.isNumber();
        if (model.capacity == 0) {
            FUZZ_CHECK(number == 1);
            return;
        }
        // strspn stops at the first byte that is neither, a NUL included; the C
        // library's loop costs far less than an instrumented one over 64 KB.
        const std::size_t digits = std::strspn(model.known.c_str(), "0123456789.");
        if (digits < model.known.size()) {
            FUZZ_CHECK(number == (model.known[digits] == '\0' ? 1 : 0));
        }
    }

    // The string agrees with the model after every step.
    void verify() {
        FUZZ_CHECK(string.len() == model.length);
        FUZZ_CHECK(allocations() == model.allocations);
        FUZZ_CHECK(outOfMemoryBoxes() == model.boxes);
        FUZZ_CHECK(failurePending() == model.failNext);
        const char* text = string.str();
        FUZZ_CHECK(text != nullptr);
        if (model.length == 0) {
            FUZZ_CHECK(text[0] == '\0');
            return;
        }
        const std::size_t checked = std::min(model.length + 1, model.known.size());
        FUZZ_CHECK(model.known.compare(0, checked, text, checked) == 0);
    }

    FuzzedDataProvider& input;
    KsString string;
    StringModel model;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vorad::fuzz::runSession<Session>(data, size);
}

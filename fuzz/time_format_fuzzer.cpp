// SPDX-License-Identifier: MIT
// KsTime::format on any time value and any pattern, against strftime given all the
// room it needs: the result is the first 199 characters of strftime's output for
// the local fields of the value (for a value whose local year a 16-bit year cannot
// hold, of the nearest moment inside those years). Now and then the target string
// cannot grow; it must then keep its text, after one out-of-memory box.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "vorad/vorad.h"

namespace {

using vorad::fuzz::failNextAllocation;
using vorad::fuzz::outOfMemoryBoxes;

constexpr std::size_t kLongestText = 199;
constexpr int kLastTmYear = 32767;
constexpr int kFirstTmYear = -32768;
// strftime's output is compared up to this size; beyond it only the length is.
constexpr std::size_t kReferenceRoom = 1 << 20;
// The last two are the widest offsets TZ allows, a day and more from UTC.
constexpr const char* kZones[] = {
    "UTC0",         "EST5EDT,M3.2.0,M11.1.0", "NZST-12NZDT,M9.5.0,M4.1.0/3",
    "<+0545>-5:45", "<-2459>24:59:59",        "<+2459>-24:59:59"};

std::time_t clockValue = 0;

std::time_t fuzzedClock() {
    return clockValue;
}

// The moment whose local fields the library keeps for `value`.
std::time_t representedMoment(std::time_t value) {
    std::tm local{};
    const bool converted = localtime_r(&value, &local) != nullptr;
    if (!converted || local.tm_year > kLastTmYear || local.tm_year < kFirstTmYear) {
        const bool late = value > 0;
        std::tm edge{};
        edge.tm_year = late ? kLastTmYear : kFirstTmYear;
        edge.tm_mon = late ? 11 : 0;
        edge.tm_mday = late ? 31 : 1;
        edge.tm_hour = late ? 23 : 0;
        edge.tm_min = late ? 59 : 0;
        edge.tm_sec = late ? 59 : 0;
        edge.tm_isdst = -1;
        return std::mktime(&edge);
    }
    return value;
}

std::time_t consumeTime(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0:  // anywhere in 64 bits
            return input.ConsumeIntegral<std::int64_t>();
        case 1:  // around the ends of the 16-bit years
            return (input.ConsumeBool() ? 1031849193599LL : -1036267257600LL) +
                   input.ConsumeIntegralInRange<std::int64_t>(-200000, 200000);
        default:  // the years people write
            return input.ConsumeIntegralInRange<std::int64_t>(-70000000000LL, 70000000000LL);
    }
}

class Session {
  public:
    explicit Session(FuzzedDataProvider& input) : input(input) {}

    void run() {
        const char* zone =
            kZones[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kZones) - 1)];
        setenv("TZ", zone, 1);
        tzset();
        clockValue = consumeTime(input);
        const bool refuse = input.ConsumeIntegralInRange(0, 7) == 0;
        const std::string pattern = input.ConsumeRemainingBytesAsString();
        const char* text = pattern.c_str();  // up to the first NUL, as the library sees it

        ksSetClock(fuzzedClock);
        const KsTime value;
        ksSetClock(nullptr);
        KsString target("previous");
        if (refuse) {
            failNextAllocation();
        }
        FUZZ_CHECK(&value.format(target, text) == &target);
        const std::string got(target.str(), target.len());

        const std::string expected = reference(text);
        const bool ambiguous = expected.empty() && *text != '\0';
        if (refuse && got == "previous" && expected != got) {
            // The text needed a block of its own, which was refused.
            FUZZ_CHECK(outOfMemoryBoxes() == 1);
            FUZZ_CHECK(ambiguous || expected.size() >= 16);
            return;
        }
        FUZZ_CHECK(outOfMemoryBoxes() == 0);
        if (ambiguous) {
            // Empty, or more than the reference's room: either way at most 199.
            FUZZ_CHECK(got.empty() || got.size() == kLongestText);
            return;
        }
        FUZZ_CHECK(got == expected);
        FUZZ_CHECK(!refuse || got.size() < 16);
    }

  private:
    // The first 199 characters of strftime's output; "" when it made none or needs
    // more than kReferenceRoom.
    std::string reference(const char* text) const {
        const std::time_t moment = representedMoment(clockValue);
        std::tm fields{};
        if (localtime_r(&moment, &fields) == nullptr) {
            return "";
        }
        static std::vector<char> room(kReferenceRoom);
        const std::size_t made = std::strftime(room.data(), room.size(), text, &fields);
        return std::string(room.data(), std::min(made, kLongestText));
    }

    FuzzedDataProvider& input;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vorad::fuzz::runSession<Session>(data, size);
}

// SPDX-License-Identifier: MIT
// KsBufferString with arbitrary text, delimiter and operation sequences against a
// model of the token walk: the stored bytes with their cuts, the current token,
// the cursor and the measured length. Checked after every step: the current token
// and its length, and that nothing reads outside the stored block (the sanitizers).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "vorad/vorad.h"

namespace {

constexpr char kEscape = '@';

// Folds only a to z, whatever the locale; other bytes come back unchanged.
char foldCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Cuts are NULs written over delimiters in `stored`, so its size stays the same during a walk. For
// "a,b" init() measures 3, cuts index 1 and leaves the cursor there; nextToken() then starts at 2.
struct TokenModel {
    std::string stored;  // the stored bytes; a NUL follows them
    char delimiter = ',';
    std::optional<std::size_t> token;    // start of the current token; none: no token left
    std::optional<std::string> escaped;  // the copy eliminateEscapeChars() made
    std::size_t cursor = 0;
    // Measured by init() alone, before it cuts, so it still spans the fields to come. A second
    // init() on cut text measures only up to the first cut, and the walk ends there.
    std::size_t textLength = 0;

    std::size_t firstNul(std::size_t from) const {
        const std::size_t at = stored.find('\0', from);
        return at == std::string::npos ? stored.size() : at;
    }

    // The end of the field at `from`: the first NUL or delimiter, which is cut.
    std::size_t cutField(std::size_t from) {
        // NUL is tested first, so an existing cut stays as it is and a '\0' delimiter never cuts.
        // `from` may equal the size, as after the comma of "a,", which gives an empty last field.
        for (std::size_t i = from; i < stored.size(); ++i) {
            if (stored[i] == '\0') {
                return i;
            }
            if (stored[i] == delimiter) {
                stored[i] = '\0';
                return i;
            }
        }
        return stored.size();
    }

    void init() {
        escaped.reset();
        token = 0;
        textLength = firstNul(0);
        cursor = cutField(0);
    }

    bool nextToken() {
        escaped.reset();
        // Failure leaves the cursor where it is, so repeated calls keep failing, and the current
        // token reads as empty.
        if (cursor >= textLength) {
            token.reset();
            return false;
        }
        token = cursor + 1;
        cursor = cutField(cursor + 1);
        return true;
    }

    void resetToken() {
        escaped.reset();
        token = 0;
        // Goes to the first cut already there and makes no new one, even if the delimiter has
        // changed since.
        cursor = firstNul(0);
    }

    void restoreString() {
        // Must run before the cuts are undone: for "a\0b" the cursor lands on 1, so the current
        // token becomes the whole "a,b" while nextToken() still gives "b". The present delimiter
        // is written back, even if another one made the cuts.
        resetToken();
        std::replace(stored.begin(), stored.end(), '\0', delimiter);
    }

    std::string current() const {
        if (escaped) {
            return *escaped;
        }
        if (!token) {
            return std::string();
        }
        return stored.substr(*token, firstNul(*token) - *token);
    }

    void eliminateEscapeChars() {
        std::string text = current();
        if (text.find(kEscape) == std::string::npos) {
            return;
        }
        // Works on a copy, so `stored` keeps its escapes and the walk its positions: "a@b" reads
        // as "ab" until the next move drops the copy.
        text.erase(std::remove(text.begin(), text.end(), kEscape), text.end());
        escaped = text;
    }

    // A model holding `text` (up to its first NUL), as the constructors make it.
    static TokenModel of(const std::string& text, char delimiter) {
        TokenModel m;
        m.stored = text.substr(0, text.find('\0'));
        m.delimiter = delimiter;
        m.init();
        return m;
    }
};

class Session {
  public:
    explicit Session(FuzzedDataProvider& input) : input(input) {}

    void run() {
        // step() dereferences `text`, so an object must exist first. Each step takes at least one
        // byte of input, which ends the loop.
        fresh();
        while (input.remaining_bytes() > 0) {
            step();
            verify(*text, model);
        }
        // This session refuses no allocation, so no box is due.
        FUZZ_CHECK(vorad::fuzz::outOfMemoryBoxes() == 0);
    }

  private:
    // Mostly delimiters, escapes and letters, so that the walk has work to do.
    std::string consumeTokens() {
        static constexpr char kAlphabet[] = "ab,,;@@ x";
        std::string raw = input.ConsumeRandomLengthString(80);
        for (char& c : raw) {
            // Unsigned, so that bytes from 200 up do not turn negative; those stay as they are.
            // The rest, 0 included, are mapped: 11 % 9 = 2 gives a comma.
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 200) {
                c = kAlphabet[byte % (sizeof kAlphabet - 1)];
            }
        }
        return raw.substr(0, raw.find('\0'));
    }

    char consumeDelimiter() {
        static constexpr char kDelimiters[] = {',', ';', '@', 'a', '\0', ' '};
        // The upper bound is one past the last index: 0 to 5 pick from the list, 6 asks for an
        // arbitrary character.
        const auto pick = input.ConsumeIntegralInRange<std::size_t>(0, sizeof kDelimiters);
        return pick < sizeof kDelimiters ? kDelimiters[pick] : input.ConsumeIntegral<char>();
    }

    void fresh() {
        const std::string t = consumeTokens();
        const char d = consumeDelimiter();
        const bool null = input.ConsumeBool();
        text.reset(new KsBufferString(null ? nullptr : t.c_str(), d));
        FUZZ_CHECK(text != nullptr);
        // A null text is expected to act like an empty one: one empty token and no next.
        model = TokenModel::of(null ? "" : t, d);
    }

    void step() {
        switch (input.ConsumeIntegralInRange(0, 13)) {
            case 0:
                fresh();
                break;
            case 1:
                text->init();
                model.init();
                break;
            case 2:
            case 3: {
                const std::int16_t result = text->nextToken();
                FUZZ_CHECK(result == (model.nextToken() ? 1 : 0));
                break;
            }
            case 4:
                text->resetToken();
                model.resetToken();
                break;
            case 5:
                text->restoreString();
                model.restoreString();
                break;
            case 6: {
                const char d = consumeDelimiter();
                text->setDelimiter(d);
                // Cuts, cursor and current token stay; the new delimiter counts from the next cut
                // on.
                model.delimiter = d;
                break;
            }
            case 7:
                text->eliminateEscapeChars();
                model.eliminateEscapeChars();
                break;
            case 8: {
                const std::string t = consumeTokens();
                *text = t.c_str();
                // Assigning a text keeps the delimiter, so it is carried into the new model.
                const char d = model.delimiter;
                model = TokenModel::of(t, d);
                break;
            }
            case 9: {  // assign the current token to the object itself
                // Taken before the model is replaced: a current token "b" becomes the whole text,
                // and the other fields are gone.
                const std::string t = model.current();
                *text = text->str();
                const char d = model.delimiter;
                model = TokenModel::of(t, d);
                break;
            }
            case 10: {
                const std::string t = consumeTokens();
                const char d = consumeDelimiter();
                KsBufferString other(t.c_str(), d);
                *text = other;
                // The inner model cuts the text as `other` does, and the outer one reads it only
                // up to that cut: "a,b" arrives as "a". The delimiter comes over as well.
                model = TokenModel::of(TokenModel::of(t, d).stored, d);
                break;
            }
            case 11: {  // a copy holds the stored text up to its first cut
                KsBufferString copy(*text);
                // Built from `stored`, not from the current token, so the copy starts at the first
                // field wherever the walk stands. `model` is left alone, so run() then checks that
                // copying did not disturb the original.
                TokenModel copied = TokenModel::of(model.stored, model.delimiter);
                verify(copy, copied);
                for (int i = 0; i < 64 && copied.nextToken(); ++i) {
                    FUZZ_CHECK(copy.nextToken() == 1);
                    verify(copy, copied);
                }
                break;
            }
            case 12: {  // a plain string copy holds the current token
                KsString copy(*text);
                FUZZ_CHECK(std::string(copy.str(), copy.len()) == model.current());
                break;
            }
            default: {
                const std::string other = consumeTokens();
                const std::string current = model.current();
                // Equal sizes are required first, which keeps both indexes below in range. The
                // comparison ignores case: "aB" equals "Ab".
                bool same = current.size() == other.size();
                for (std::size_t i = 0; same && i < other.size(); ++i) {
                    same = foldCase(current[i]) == foldCase(other[i]);
                }
                FUZZ_CHECK((*text == other.c_str()) == (same ? 1 : 0));
                break;
            }
        }
    }

    static void verify(const KsBufferString& actual, const TokenModel& expected) {
        const char* token = actual.str();
        FUZZ_CHECK(token != nullptr);
        const std::string current = expected.current();
        // The length comes first, because the next two checks read that many bytes and the one
        // after them.
        FUZZ_CHECK(actual.len() == current.size());
        FUZZ_CHECK(std::string(token, actual.len()) == current);
        FUZZ_CHECK(token[actual.len()] == '\0');
    }

    FuzzedDataProvider& input;
    std::unique_ptr<KsBufferString> text;
    TokenModel model;
};

}  // namespace

// The session frees `text` before runSession() counts the live blocks, so a block lost in an
// assignment or copy is caught there.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vorad::fuzz::runSession<Session>(data, size);
}

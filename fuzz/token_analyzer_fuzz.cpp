// Splits fuzzed texts at fuzzed tokens. Input: the tokens separated by spaces, a line feed,
// the escape, a line feed, the text; each byte is one UTF-16 unit. Whatever the input, the
// pieces and the tokens handed to the receiver must give back the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/common/error.h"
#include "enterprise/common/strings/token_analyzer.h"

namespace {

class Concatenation : public Core::TokenAnalyzer {
public:
    void Begin() override {}
    void OnToken(const std::u16string& token) override {
        if (token.empty()) std::abort();
        text += token;
    }
    void OnText(const std::u16string& piece) override { text += piece; }
    void End() override {}
    std::u16string text;
};

std::u16string Widen(const uint8_t* data, size_t size) {
    return std::u16string(data, data + size);
}

// The part of [at, end) up to `stop` (or the end); `at` moves past the stop byte.
std::u16string Take(const uint8_t*& at, const uint8_t* end, uint8_t stop) {
    const uint8_t* start = at;
    while (at < end && *at != stop) ++at;
    std::u16string part = Widen(start, static_cast<size_t>(at - start));
    if (at < end) ++at;
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* at = data;
    const uint8_t* end = data + size;
    const std::u16string token_line = Take(at, end, '\n');
    const std::u16string escape = Take(at, end, '\n');
    const std::u16string text = Widen(at, static_cast<size_t>(end - at));

    Core::TokenSet tokens;
    if (!token_line.empty()) {
        size_t start = 0;
        for (size_t space; (space = token_line.find(u' ', start)) != std::u16string::npos;
             start = space + 1) {
            tokens.insert(token_line.substr(start, space - start));
        }
        tokens.insert(token_line.substr(start));
    }

    Concatenation receiver;
    try {
        Core::AnalyzeTokens(text, tokens, escape, receiver);
    } catch (const Common::Error& error) {
        // Only an empty token is refused.
        if (error.GetCode() != 0xE60001 || tokens.count(std::u16string()) == 0) std::abort();
        return 0;
    }
    if (receiver.text != text) std::abort();
    return 0;
}

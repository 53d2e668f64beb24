// The token analyzer: splits a UTF-16 text at a set of delimiter tokens, taking the longest
// token at each position, and hands tokens and the text pieces between them to a receiver.
#pragma once

#include <set>
#include <string>

namespace Core {

// Ordered by unsigned 16-bit units, so a token comes right before its extensions.
using TokenSet = std::set<std::u16string>;

// The receiver of an analysis; calls arrive in text order.
class TokenAnalyzer {
public:
    virtual ~TokenAnalyzer() = default;
    virtual void Begin() = 0;
    virtual void OnToken(const std::u16string& token) = 0;
    // A piece between tokens, possibly empty.
    virtual void OnText(const std::u16string& piece) = 0;
    virtual void End() = 0;
};

// Runs one analysis of `text`. A non-empty `escape` keeps a token that follows it in the text
// instead of splitting there (the escape itself stays in the text too). An empty token set
// gives the whole text as one piece. Throws Common::Error 0xE60001 for an empty token.
void AnalyzeTokens(const std::u16string& text, const TokenSet& tokens, const std::u16string& escape,
                   TokenAnalyzer& receiver);

}  // namespace Core

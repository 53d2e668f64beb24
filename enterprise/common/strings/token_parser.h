// Core::TokenParser: the scanner of the token analyzer.
#pragma once

#include <cstddef>
#include <string>

#include "enterprise/common/strings/token_analyzer.h"

namespace Core {

class TokenParser {
public:
    // Throws Common::Error 0xE60002 for an empty set and 0xE60001 for a set holding the empty
    // string. The receiver is not owned.
    TokenParser(const std::u16string& text, const TokenSet& tokens, TokenAnalyzer& receiver);

    // One step: a token, or one unit of a piece; false when the text is used up.
    bool Next();

private:
    void FindLongestToken();

    std::u16string text_;
    TokenSet tokens_;
    TokenAnalyzer& receiver_;
    size_t position_ = 0;
    size_t piece_start_ = 0;
};

}  // namespace Core

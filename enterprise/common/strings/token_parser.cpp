/*
 * Scans a text step by step and reports tokens and the pieces between them to the receiver.
 * position_ is where the next token is tried, and piece_start_ is where the text not yet reported
 * begins. The caller repeats Next until it returns false.
 */
#include "enterprise/common/strings/token_parser.h"

#include "core/common/error.h"
#include "core/common/messages.h"

namespace Core {

namespace {

constexpr uint32_t kEmptyTokenError = 0xE60001;
constexpr uint32_t kNoTokensError = 0xE60002;
constexpr uint32_t kEmptyTokenMessage = 2055;
constexpr uint32_t kNoTokensMessage = 2056;

void EnsureThereIsNoEmptyToken(const TokenSet& tokens) {
    // An empty token would match everywhere without moving position_, and the scan would never
    // end.
    if (tokens.count(std::u16string()) != 0) {
        throw Common::Error(kEmptyTokenError, Common::GetMessageText(kEmptyTokenMessage),
                            COMMON_ERROR_SITE("enterprise/common/strings/token_parser",
                                              "EnsureThereIsNoEmptyToken", 29));
    }
}

void EnsureThereIsAnyToken(const TokenSet& tokens) {
    if (tokens.empty()) {
        throw Common::Error(kNoTokensError, Common::GetMessageText(kNoTokensMessage),
                            COMMON_ERROR_SITE("enterprise/common/strings/token_parser",
                                              "EnsureThereIsAnyToken", 35));
    }
}

}  // namespace

TokenParser::TokenParser(const std::u16string& text, const TokenSet& tokens,
                         TokenAnalyzer& receiver)
    : text_(text), tokens_(tokens), receiver_(receiver) {
    EnsureThereIsAnyToken(tokens_);
    EnsureThereIsNoEmptyToken(tokens_);
}

bool TokenParser::Next() {
    if (position_ >= text_.size()) return false;
    FindLongestToken();
    // Sends the last piece once, since the next call returns false. It is empty when a token ends
    // the text: "ab," gives "ab", "," and "".
    if (position_ >= text_.size()) receiver_.OnText(text_.substr(piece_start_));
    return true;
}

void TokenParser::FindLongestToken() {
    // Tokens that match at one position are prefixes of each other, and a prefix sorts before
    // its extensions: walking from the greatest, the first match is the longest.
    for (auto token = tokens_.rbegin(); token != tokens_.rend(); ++token) {
        // With "<" and "<=" in the set, "<=" is tried first. Near the end of the text compare sees
        // fewer units, so a token that is too long does not match.
        if (text_.compare(position_, token->size(), *token) != 0) continue;
        receiver_.OnText(text_.substr(piece_start_, position_ - piece_start_));
        receiver_.OnToken(*token);
        position_ += token->size();
        piece_start_ = position_;
        return;
    }
    // No token starts here. piece_start_ stays, so this unit becomes part of the current piece.
    ++position_;
}

}  // namespace Core

// Splitting UTF-16 text at delimiter tokens (the token analyzer's text pieces).
#pragma once

#include <string>
#include <vector>

#include "enterprise/common/strings/token_analyzer.h"

// Appends to `pieces`, in text order, the pieces between the longest matching tokens of the set,
// empty pieces included. Throws Common::Error for an empty token.
void SplitByTokens(const std::u16string& text, const Core::TokenSet& tokens,
                   std::vector<std::u16string>& pieces);
// SplitByTokens with the one token.
void SplitByToken(const std::u16string& text, const std::u16string& token,
                  std::vector<std::u16string>& pieces);

/*
 * Splits text by running the token analyzer with a writer that appends to the caller's vector; the
 * form for one token wraps it in a set and takes the same path.
 */
#include "linux_install/driver/token_split.h"

#include <iterator>

#include "enterprise/common/strings/expression_writer.h"

void SplitByTokens(const std::u16string& text, const Core::TokenSet& tokens,
                   std::vector<std::u16string>& pieces) {
    Core::ExpressionWriter<std::back_insert_iterator<std::vector<std::u16string>>> writer(
        std::back_inserter(pieces));
    Core::AnalyzeTokens(text, tokens, std::u16string(), writer);
}

void SplitByToken(const std::u16string& text, const std::u16string& token,
                  std::vector<std::u16string>& pieces) {
    SplitByTokens(text, Core::TokenSet{token}, pieces);
}

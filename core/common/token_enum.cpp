/*
 * Walks a list of UTF-16 tokens with an index that runs from 0 up to the list's size, where
 * HasMore turns false. Callers loop over HasMore, GetToken and Next; GetToken does not move the
 * cursor, so it can be repeated.
 */
#include "core/common/token_enum.h"

#include <vector>

#include "core/common/error.h"
#include "core/common/messages.h"

namespace Common {

namespace {

constexpr char kSourceFile[] = "core/common/token_enum";
constexpr uint32_t kNoDataMessage = 389;

class TokenEnumeratorImpl : public TokenEnumerator {
public:
    // Copies every string up to its terminator, so no pointer may be null, and the caller's array
    // is not needed afterwards.
    TokenEnumeratorImpl(const char16_t* const* first, const char16_t* const* last)
        : tokens_(first, last) {}

    bool HasMore() const override { return cursor_ < tokens_.size(); }

    std::u16string GetToken() const override {
        if (!HasMore()) {
            throw Error(kNoDataError, GetMessageText(kNoDataMessage),
                        COMMON_ERROR_SITE(kSourceFile, "GetToken", 96));
        }
        return tokens_[cursor_];
    }

    void Next() override {
        // Leaving the last token is allowed: with two tokens the second call moves the cursor to
        // 2, and the third throws.
        if (!HasMore()) {
            throw Error(kNoDataError, GetMessageText(kNoDataMessage),
                        COMMON_ERROR_SITE(kSourceFile, "Next", 105));
        }
        ++cursor_;
    }

private:
    std::vector<std::u16string> tokens_;
    size_t cursor_ = 0;
};

}  // namespace

std::unique_ptr<TokenEnumerator> CreateTokenEnumerator(const char16_t* const* first,
                                                       const char16_t* const* last) {
    return std::make_unique<TokenEnumeratorImpl>(first, last);
}

}  // namespace Common

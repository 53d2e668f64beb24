// Common::TokenEnumerator: a forward cursor over a list of UTF-16 tokens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/common/noncopyable.h"

namespace Common {

// GetToken or Next past the last token (message 389).
constexpr uint32_t kNoDataError = 11;

class TokenEnumerator : private NonCopyable {
public:
    virtual ~TokenEnumerator() = default;
    // True while the cursor is on a token.
    virtual bool HasMore() const = 0;
    // The token at the cursor; throws Common::Error 11 past the end.
    virtual std::u16string GetToken() const = 0;
    // Moves to the next token; throws Common::Error 11 past the end.
    virtual void Next() = 0;
};

// An enumerator over copies of the zero-terminated strings [first, last), on the first one.
std::unique_ptr<TokenEnumerator> CreateTokenEnumerator(const char16_t* const* first,
                                                       const char16_t* const* last);

}  // namespace Common

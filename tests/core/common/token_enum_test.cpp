/*
 * Checks that a token enumerator copies its range of UTF-16 strings, walks it in order with empty
 * strings included, and fails with error 11 once it stands past the end. HasMore guards GetToken
 * and Next: at the end both throw Common::Error, and the enumerator stays where it is.
 */
#include "core/common/token_enum.h"

#include <gtest/gtest.h>

#include "tests/support/error_expect.h"

namespace {

TEST(TokenEnumTest, WalksCopiesOfTheRange) {
    std::u16string first = u"one";
    const char16_t* texts[] = {first.c_str(), u"", u"three"};
    auto e = Common::CreateTokenEnumerator(texts, texts + 3);
    first = u"changed";  // the enumerator holds copies
    std::vector<std::u16string> seen;
    for (; e->HasMore(); e->Next()) seen.push_back(e->GetToken());
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"one", u"", u"three"}));
}

TEST(TokenEnumTest, PastTheEndThrowsError11AndStaysPut) {
    const char16_t* texts[] = {u"only"};
    // Count 0 is at its end from the start, while count 1 has to step over its only token first.
    // From there on both must behave alike.
    for (size_t count : {0u, 1u}) {
        auto e = Common::CreateTokenEnumerator(texts, texts + count);
        if (count == 1) e->Next();
        EXPECT_FALSE(e->HasMore());
        try {
            e->GetToken();
            ADD_FAILURE() << "no error";
        } catch (const Common::Error& error) {
            EXPECT_TRUE(
                test_support::ErrorIs(error, {11, 389, "core/common/token_enum", "GetToken", 96}));
            EXPECT_EQ(error.GetText(), u"Failed to get data. No data is available.");
        }
        try {
            e->Next();
            ADD_FAILURE() << "no error";
        } catch (const Common::Error& error) {
            EXPECT_TRUE(
                test_support::ErrorIs(error, {11, 389, "core/common/token_enum", "Next", 105}));
        }
        EXPECT_FALSE(e->HasMore());
    }
}

}  // namespace

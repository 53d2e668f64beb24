/*
 * Builds errors that carry one token string and reads them back through the ops table of the error
 * record. The message is held by reference, but the token is copied into the record and is visible
 * as a narrow parameter only. A clone and the zero code, which yields an error without a record,
 * are covered too.
 */
#include "core/common/token_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/common/messages.h"

namespace {

TEST(TokenErrorTest, CarriesTheTokenAsANarrowParameter) {
    std::string token = "brand_name";
    const char16_t* message = Common::GetMessageText(377);
    const Common::Error error = Common::ConstructErrorWithToken(
        25, message, token.c_str(), COMMON_ERROR_SITE("core/common/sample", "Lookup", 12));
    token.assign("overwritten");  // the record keeps its own copy
    const Common::ErrorInfo* head = error.GetHead();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->code, 25u);
    EXPECT_EQ(error.GetText(), message);
    EXPECT_EQ(Common::GetErrorInfoReference(head, 0), message);  // catalog text by reference
    EXPECT_STREQ(head->ops->GetNarrowParameter(head, "token"), "brand_name");
    EXPECT_STREQ(head->ops->GetNarrowParameter(head, "$module"), Common::kModuleName);
    EXPECT_EQ(head->ops->GetNarrowParameter(head, "other"), nullptr);
    // The name exists, but a getter of another type does not find it: the wide one yields null,
    // the integer one 0.
    EXPECT_EQ(head->ops->GetWideParameter(head, "token"), nullptr);
    EXPECT_EQ(head->ops->GetIntParameter(head, "token"), 0u);
    EXPECT_STREQ(head->ops->GetParameterNames(head), "token,$module");

    // A clone is one memory copy and keeps the token.
    Common::ErrorInfo* clone = head->ops->Clone(head);
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->ops->GetNarrowParameter(clone, "token"), "brand_name");
    Common::ReleaseErrorInfo(clone);
}

TEST(TokenErrorTest, CodeZeroGivesTheEmptyError) {
    const Common::Error error = Common::ConstructErrorWithToken(
        0, u"text", "token", COMMON_ERROR_SITE("core/common/sample", "Lookup", 12));
    EXPECT_EQ(error.GetHead(), nullptr);
}

}  // namespace

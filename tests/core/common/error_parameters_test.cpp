/*
 * Checks errors that carry named parameters beside their text. An ErrorParameterKind lists the
 * names, MakeParameterError takes the values by position, and the record's ops answer them by name
 * and type. The tests follow the values through shared copies, clones and the byte form, and look
 * at what missing values and a zero code give.
 */
#include "core/common/error_parameters.h"

#include <gtest/gtest.h>

#include <string>

#include "core/common/error_serialization.h"
#include "core/common/messages.h"

namespace Common {
namespace {

constexpr char kFile[] = "tests/core/common/error_parameters_test";

// True marks a UTF-16 parameter and false a narrow one; the values of a call follow this order.
constexpr ErrorParameter kCallParameters[] = {{"cmdline", true}, {"libcCall", false}};
// GetParameterNames answers the third field as it stands. It also lists "$module", which is
// answered although no value is passed for it.
constexpr ErrorParameterKind kCallKind = {kCallParameters, 2, "cmdline,libcCall,$module"};

TEST(ErrorParametersTest, AnswersItsOwnNamesAndFallsBackToTheDefaults) {
    std::u16string command = u"[ls,-l]";
    Error e =
        MakeParameterError<kCallKind>(0x25D0002, GetMessageText(332), {command.c_str(), "execvp"},
                                      COMMON_ERROR_SITE(kFile, "Test", 7));
    command.assign(u"overwritten");  // the record keeps its own copy
    const ErrorInfo* head = e.GetHead();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->code, 0x25D0002u);
    EXPECT_EQ(e.GetText(), u"Cannot launch child process due to platform API error.");
    EXPECT_EQ(GetErrorInfoReference(head, 0), GetMessageText(332));  // catalog text by pointer
    EXPECT_EQ(std::u16string(head->ops->GetWideParameter(head, "cmdline")), u"[ls,-l]");
    EXPECT_STREQ(head->ops->GetNarrowParameter(head, "libcCall"), "execvp");
    EXPECT_STREQ(head->ops->GetNarrowParameter(head, "$module"), kModuleName);
    EXPECT_EQ(head->ops->GetNarrowParameter(head, "cmdline"), nullptr);  // wrong type
    EXPECT_EQ(head->ops->GetWideParameter(head, "libcCall"), nullptr);
    EXPECT_EQ(head->ops->GetWideParameter(head, "other"), nullptr);
    EXPECT_EQ(head->ops->GetIntParameter(head, "cmdline"), 0u);
    EXPECT_STREQ(head->ops->GetParameterNames(head), "cmdline,libcCall,$module");

    // A clone is one memory copy: its inline texts are found by distance.
    e.AddPosixError(2);
    // Both copies share the record of `e`, so SetCause has to clone the head before changing it:
    // the new head has another address and no cause.
    const Error copy = e;
    Error other = copy;
    other.SetCause(Error());
    const ErrorInfo* cloned = other.GetHead();
    ASSERT_NE(cloned, head);
    EXPECT_EQ(std::u16string(cloned->ops->GetWideParameter(cloned, "cmdline")), u"[ls,-l]");
    EXPECT_EQ(cloned->next, nullptr);
}

TEST(ErrorParametersTest, MissingValuesAreAbsentAndCodeZeroIsEmpty) {
    // One value for two names leaves the second without any: the answer is null, not an empty
    // text.
    const Error e =
        MakeParameterError<kCallKind>(5, u"text", {u"only"}, COMMON_ERROR_SITE(kFile, "Test", 9));
    EXPECT_EQ(e.GetHead()->ops->GetNarrowParameter(e.GetHead(), "libcCall"), nullptr);
    // Code 0 means no error, so no record is made and the values are dropped.
    const Error empty = MakeParameterError<kCallKind>(0, u"text", {u"x", "y"},
                                                      COMMON_ERROR_SITE(kFile, "Test", 10));
    EXPECT_EQ(empty.GetHead(), nullptr);
}

constexpr ErrorParameter kRequestParameters[] = {{"requestType", false}, {"uri", true}};
// Integers have a list of their own, matched by position with the second braces of the call.
constexpr const char* kRequestIntegers[] = {"port", "curlResult"};
constexpr ErrorParameterKind kRequestKind = {
    kRequestParameters, 2, "requestType,uri,port,curlResult,$module", kRequestIntegers, 2};

// Integer parameters travel with the record: through a clone and through the byte form.
TEST(ErrorParametersTest, IntegerParametersAreKeptBehindTheTexts) {
    // The second integer is -7 as a 64-bit pattern, so a loss of the upper half would show.
    const Error e = MakeParameterError<kRequestKind>(
        0x2470001, u"HTTP transfer error", {"GET", u"https://127.0.0.1:8443/x"},
        {8443, 0xFFFFFFFFFFFFFFF9u}, COMMON_ERROR_SITE(kFile, "Test", 11));
    uint32_t length = 0;
    const auto bytes = SerializeError(e, length);
    // The clone comes with a reference that belongs to the caller. The Error takes one of its own,
    // so this one is released and the record lives on in `cloned`.
    ErrorInfo* clone = e.GetHead()->ops->Clone(e.GetHead());
    const Error cloned(clone);
    ReleaseErrorInfo(clone);
    for (const Error& copy : {e, cloned, DeserializeError(bytes.get(), length)}) {
        const ErrorInfo* head = copy.GetHead();
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->ops->GetIntParameter(head, "port"), 8443u);
        EXPECT_EQ(head->ops->GetIntParameter(head, "curlResult"), 0xFFFFFFFFFFFFFFF9u);
        // A text parameter and an unknown name give 0 as well, so the answer cannot tell a missing
        // integer from a stored 0.
        EXPECT_EQ(head->ops->GetIntParameter(head, "uri"), 0u);
        EXPECT_EQ(head->ops->GetIntParameter(head, "other"), 0u);
        EXPECT_STREQ(head->ops->GetNarrowParameter(head, "requestType"), "GET");
        EXPECT_EQ(std::u16string(head->ops->GetWideParameter(head, "uri")),
                  u"https://127.0.0.1:8443/x");
        EXPECT_EQ(copy.GetText(), u"HTTP transfer error");
        EXPECT_STREQ(head->ops->GetParameterNames(head), "requestType,uri,port,curlResult,$module");
    }
    // Missing integers are 0.
    const Error short_list = MakeParameterError<kRequestKind>(5, u"text", {"GET"}, {7},
                                                              COMMON_ERROR_SITE(kFile, "Test", 12));
    EXPECT_EQ(short_list.GetHead()->ops->GetIntParameter(short_list.GetHead(), "port"), 7u);
    EXPECT_EQ(short_list.GetHead()->ops->GetIntParameter(short_list.GetHead(), "curlResult"), 0u);
}

}  // namespace
}  // namespace Common

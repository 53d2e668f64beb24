// The client's errors: the exit details' parameters, and AppendCause, which joins two chains
// without changing either.
#include "enterprise/tools/upgrade/client/upgrade_errors.h"

#include <gtest/gtest.h>

#include <string>

#include "core/common/error_text.h"
#include "tests/enterprise/tools/upgrade/client/recording_ipc.h"

namespace {

using EnterpriseUpgrade::AppendCause;
using upgrade_test::Codes;

constexpr char kSource[] = "tests/enterprise/tools/upgrade/client/upgrade_errors_test";

// Two records with the given codes, the cause below the head: Chain(0x101, 0x102) reads as
// "101>102".
Common::Error Chain(uint32_t head, uint32_t cause) {
    return Common::Error(head, u"head", COMMON_ERROR_SITE(kSource, "Chain", 18))
        .SetCause(Common::Error(cause, u"cause", COMMON_ERROR_SITE(kSource, "Chain", 19)));
}

// The joined chain must have records of its own. Linking the second chain to the last record of
// the first would change the first for its other holders, and the final join, which uses the same
// chain twice, would run into a loop.
TEST(UpgradeAppendCauseTest, TheSecondChainFollowsTheFirstsLastRecord) {
    const Common::Error a = Chain(0x101, 0x102);
    const Common::Error b = Chain(0x201, 0x202);
    // Taken before the first join, so each later comparison is with the untouched chains.
    const std::u16string a_text = Common::GetErrorText(a);
    const std::u16string b_text = Common::GetErrorText(b);
    struct Case {
        const char* name;
        Common::Error first;
        Common::Error second;
        std::string codes;
    };
    // The errors in the table are copies that share their records with the two chains above, so a
    // change made through a case would show in the originals. An empty side adds no record, and
    // two empty sides stay an empty error.
    const Case kCases[] = {
        {"both", a, b, "101>102>201>202"},
        {"the first empty", Common::Error(), b, "201>202"},
        {"the second empty", a, Common::Error(), "101>102"},
        {"both empty", Common::Error(), Common::Error(), "-"},
    };
    for (const Case& c : kCases) {
        const Common::Error joined = AppendCause(c.first, c.second);
        EXPECT_EQ(Codes(joined), c.codes) << c.name;
        // The chains are shared with their holders, who still see them as they were.
        EXPECT_EQ(Common::GetErrorText(a), a_text) << c.name;
        EXPECT_EQ(Common::GetErrorText(b), b_text) << c.name;
    }
    // Joining again starts from the unchanged first chain.
    EXPECT_EQ(Codes(AppendCause(AppendCause(a, b), a)), "101>102>201>202>101>102");
}

TEST(UpgradeExitDetailsTest, TheRecordNamesTheExitCodeAndTheStandardError) {
    const Common::Error details = EnterpriseUpgrade::MakeExitDetails(
        -1, u"line \u0416", COMMON_ERROR_SITE(kSource, "ExitDetails", 50));
    const Common::ErrorInfo* head = details.GetHead();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->code, EnterpriseUpgrade::kErrorAtExitDetails);
    EXPECT_EQ(details.GetText(), u"At exit details");
    // The list names $module as well, besides the two values given to the call.
    EXPECT_STREQ(head->ops->GetParameterNames(head), "ExitCode,Stderr,$module");
    EXPECT_STREQ(head->ops->GetNarrowParameter(head, "ExitCode"), "-1");
    EXPECT_EQ(std::u16string(head->ops->GetWideParameter(head, "Stderr")), u"line \u0416");
    // The exit code is available as narrow text only. A reader that wants either parameter has to
    // try both forms, and null is the answer for the wrong one.
    EXPECT_EQ(head->ops->GetWideParameter(head, "ExitCode"), nullptr);
}

}  // namespace

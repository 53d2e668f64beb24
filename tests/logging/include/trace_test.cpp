/*
 * Checks that static initialisation installs the trace dispatcher as the assertion callback, that
 * its text entries accept a range of levels and a null text, and that a traced error is rendered
 * or skipped by comparing its level with the threshold. Rendering is observed through an error
 * kind whose text operation raises g_renders, which the threshold test clears before each call it
 * measures. The installation is checked in this process and again in a helper process.
 */
#include "logging/include/trace.h"

#include <gtest/gtest.h>

#include <string>

#include "core/common/error_parameters.h"
#include "core/common/safe_assert_detail.h"
#include "tests/support/assert_capture.h"
#include "tests/support/process_runner.h"

namespace {

TEST(TraceTest, StaticInitialiserMakesTraceTextAsciiTheAssertionCallbackBeforeMain) {
    const test_support::RunResult r =
        test_support::RunProgram(test_support::HelperPath("static_init_helper"), {});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Logging::TraceTextAscii(int, int, int, char const*)\n");
}

TEST(TraceTest, AssertionReportsGoToTheInertDispatcher) {
    EXPECT_EQ(Common::detail::GetAssertEventCallback(), &Logging::TraceTextAscii);
    // Through the callback and directly: nothing happens, nothing breaks.
    Logging::TraceTextAscii(5, 0, 27, "Assertion failed: x, file f, line 1");
    Logging::TraceTextAscii(5, 0, 27, nullptr);
    for (int32_t level : {0, 1, 2, 5, 6}) {
        Logging::TraceText(level, 583, 0x2470003, u"Curl CA certificates location: '/x'");
        Logging::DispatchTraceText(&level, level, 0, 0, u"text");
    }
}

// An error kind whose text operation counts how often it is rendered.
int g_renders = 0;

void CountingText(const Common::ErrorInfo* record, std::u16string& text) {
    ++g_renders;
    Common::GetParameterRecordText(record, text);
}

// The table is positional. Its third entry, the text operation, is the one that counts; the others
// are Common's own functions, so the error behaves normally otherwise.
const Common::ErrorInfoOps kCountingOps = {Common::FreeErrorInfoBytes,
                                           Common::CloneErrorInfoBytes,
                                           CountingText,
                                           Common::ErrorInfoNoIntParameter,
                                           Common::ErrorInfoModuleParameter,
                                           Common::ErrorInfoNoWideParameter,
                                           Common::ErrorInfoModuleNames};

Common::Error CountingError() {
    const Common::ErrorInfoText texts[] = {{u"counted", true}};
    return Common::Error(Common::AllocateErrorInfo(
        0x2470002, &kCountingOps, COMMON_ERROR_SITE("tests/logging/trace", "CountingError", 1),
        texts, 1));
}

// A level equal to the threshold is rendered: threshold 2 renders levels 2 and 3 but not 1.
TEST(TraceTest, TracedErrorsAreRenderedOnlyFromTheThreshold) {
    const Common::Error error = CountingError();
    const struct {
        int32_t threshold;
        int32_t level;
        int renders;
    } kCases[] = {
        {2, 3, 1}, {2, 2, 1}, {2, 1, 0}, {6, 4, 0}, {6, 6, 1}, {0, 0, 1},
    };
    for (const auto& c : kCases) {
        Logging::SetTraceThreshold(c.threshold);
        g_renders = 0;
        Logging::TraceError(c.level, error);
        EXPECT_EQ(g_renders, c.renders) << c.threshold << " " << c.level;
        // Cleared again so that the second entry point is measured by itself.
        g_renders = 0;
        Logging::DispatchTraceError(&g_renders, c.level, error);
        EXPECT_EQ(g_renders, c.renders) << c.threshold << " " << c.level;
    }
    // The threshold is not tied to an object, so the last table value would stay in force for
    // later tests.
    Logging::SetTraceThreshold(Logging::kDefaultTraceThreshold);
    Logging::TraceError(5, Common::Error());  // the empty error is accepted
}

}  // namespace

#include "logging/include/log.h"

#include <gtest/gtest.h>

namespace {

void WriteFormatted(const char* module, int32_t level, const Logging::LogLocation* where,
                    const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Logging::LogWriteFormatted(module, level, format, arguments, where);
    va_end(arguments);
}

TEST(LogTest, StubsWriteNothingAndNoModuleLogs) {
    Logging::LogLocation location{};
    EXPECT_EQ(Logging::MakeLogLocation(&location, "enterprise/common/http/curl", "Send", 42),
              &location);
    EXPECT_STREQ(location.file, "enterprise/common/http/curl");
    EXPECT_STREQ(location.function, "Send");
    EXPECT_EQ(location.line, 42);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int32_t level : {0, 1, 2, 3, 4, 100}) {
        EXPECT_FALSE(Logging::IsLogEnabled("settings", level));
        EXPECT_FALSE(Logging::IsLogEnabled(nullptr, level));
        Logging::LogWriteText("settings", level, "Invalid http port read. Using default value: 1");
        WriteFormatted("http", level, &location, "%s %d", "x", level);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

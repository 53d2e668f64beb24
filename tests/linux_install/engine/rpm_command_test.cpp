/*
 * Checks the running of an rpm command line through the shell: percent lines from its standard
 * output drive a progress object, its error output lands in a temporary file and in the log, and
 * its exit code is returned. Ordinary shell commands take the place of rpm. The progress object
 * reports to the driver fake, whose recorded events the tests read back.
 */
#include "linux_install/engine/rpm_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/temp_file.h"
#include "tests/linux_install/engine/install_method_scope.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using Strings = std::vector<std::string>;

class RpmCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 200 ms is well below the 0.6 s for which the commands of the silence test sleep, so the
        // limit is surely passed there. The value is set before Apply, which comes before any
        // command runs.
        scope_.settings.silence_timeout_ms = 200;
        scope_.Apply();
        output_ = CreateTempFile();
    }
    void TearDown() override { fclose(output_); }

    // Includes "destroy", which is recorded when the progress object is deleted, so a test that
    // expects it must reset the object first.
    Strings PercentEvents() const {
        Strings events;
        for (const auto& record : test_support::Fake().progress) events.push_back(record.event);
        return events;
    }

    test_support::FakeDriverScope driver_;
    test_support::TempDir root_;
    test_support::InstallMethodScope scope_{root_.path()};
    test_support::LogCapture log_;
    FILE* output_ = nullptr;
};

TEST_F(RpmCommandTest, FeedsPercentLinesAndCapturesTheErrorOutput) {
    std::unique_ptr<rpmProgress> progress = CreateStatusRpmProgress("p");
    // The shell's printf halves the percent signs, so the lines read start with two of them. The
    // text itself is not used as a format, as the logged command shows it unchanged.
    const int status = RunRpmCommand(output_,
                                     "printf '%%%% 0.000000\\n%%%% 42.5\\nnoise\\n%%%%x 7\\n"
                                     "%%%%  100.000000\\n'; echo 'error: it failed' >&2; exit 3",
                                     progress.get());
    EXPECT_EQ(status, 3);
    progress.reset();
    // 42.5 is cut to 42, and the two blanks before 100 do no harm. "noise" and the line with an x
    // after the percent signs give no event.
    EXPECT_EQ(PercentEvents(),
              (Strings{"percent 0 100", "percent 42 100", "percent 100 100", "destroy"}));
    EXPECT_EQ(ReadFileTrimmed(output_), "error: it failed\n\n");
    const Strings messages = log_.Messages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.front(),
              "Running 'printf '%%%% 0.000000\\n%%%% 42.5\\nnoise\\n%%%%x 7\\n"
              "%%%%  100.000000\\n'; echo 'error: it failed' >&2; exit 3':");
    EXPECT_EQ(messages[messages.size() - 2], "error: it failed");
    EXPECT_EQ(messages.back(), "finished with exit code 3");
    // The process's standard error is its own again.
    EXPECT_NE(fileno(stderr), -1);
    // Reading again gives the same text, so the function starts at the beginning of the file
    // whatever its position.
    EXPECT_EQ(ReadFileTrimmed(output_), "error: it failed\n\n");
}

TEST_F(RpmCommandTest, ACommandEndedBySignalOrNotFoundIsAFailure) {
    // $$ is the shell that runs the command, so the shell itself dies and there is no exit code to
    // return. A missing program is different: the shell survives and reports it as 127.
    EXPECT_EQ(RunRpmCommand(output_, "kill -KILL $$", nullptr), -1);
    EXPECT_EQ(log_.Messages().back(), "finished with exit code -1");
    EXPECT_EQ(RunRpmCommand(output_, "/nonexistent/rpm -U x", nullptr), 127);
}

TEST_F(RpmCommandTest, SilenceEndsTheReadingOnlyWhenNoProgressIsAwaited) {
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* command;
        bool with_progress;
        Strings events;
    };
    // The command stays silent for longer than allowed; the reading waits for more only while
    // the progress has not reached 100.
    const Case kCases[] = {
        {"printf '%%%% 50\\n'; sleep 0.6; printf '%%%% 100\\n'",
         true,
         {"percent 50 100", "percent 100 100"}},
        {"printf '%%%% 100\\n'; sleep 0.6", true, {"percent 100 100"}},
        {"printf '%%%% 100\\n'; sleep 0.6", false, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.command);
        // The fake's list outlives a round, so events of the previous case would otherwise be
        // counted again.
        test_support::Fake().progress.clear();
        std::unique_ptr<rpmProgress> progress =
            c.with_progress ? CreateStatusRpmProgress("p") : nullptr;
        const Clock::time_point start = Clock::now();
        // The exit code is the command's own even when the reading stopped early. The bound of 550
        // ms below leaves some room under the 600 ms of sleep.
        EXPECT_EQ(RunRpmCommand(output_, c.command, progress.get()), 0);
        // pclose still waits for the command.
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(550));
        progress.reset();
        Strings events = PercentEvents();
        // Without a progress object nothing was recorded, and pop_back on an empty vector is
        // undefined.
        if (c.with_progress) events.pop_back();  // "destroy"
        EXPECT_EQ(events, c.events);
    }
}

}  // namespace

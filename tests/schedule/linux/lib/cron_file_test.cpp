// CronFile and RemoveSchedulerCrontabSection against a fake `crontab` at the program seam, for
// what Debian's real one cannot show: a header printed at the top, CR LF line ends printed as
// they are stored, a `crontab -` that stops reading early, and the exact image sent where the
// real one would refuse to install it. The real one runs in crontab_root_test.cpp.
#include "schedule/linux/lib/cron_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "schedule/linux/lib/scheduler_detail.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/support/assert_capture.h"
#include "tests/support/fake_programs.h"

namespace {

using scheduler_test::WrapperLine;
using Lines = std::vector<std::string>;

const std::string kStart = kSectionStart;
const std::string kEnd = kSectionEnd;

// A fake `crontab`: "-l" prints the listing (with an exit status and a standard error of the
// test's choice), "-" keeps its standard input as the written image, or runs a body instead.
class FakeCrontab {
public:
    FakeCrontab() : folder_(env_.temp().Join("bin")) { SetWriteBody("cat > " + Path("written")); }

    const scheduler_test::SchedulerEnv& env() const { return env_; }
    const std::string& program() const { return program_; }

    void SetListing(const std::string& text) const { env_.temp().WriteFile("listing", text); }
    void SetListFailure(int status, const std::string& error) const {
        env_.temp().WriteFile("list-status", std::to_string(status));
        env_.temp().WriteFile("list-error", error);
    }
    void SetWriteBody(const std::string& body) {
        program_ = folder_.Add("crontab",
                               "case \"$1\" in\n"
                               "-l) cat " +
                                   Path("listing") +
                                   " 2>/dev/null\n"
                                   "    cat " +
                                   Path("list-error") +
                                   " >&2 2>/dev/null\n"
                                   "    exit $(cat " +
                                   Path("list-status") +
                                   " 2>/dev/null || echo 0) ;;\n"
                                   "-) " +
                                   body +
                                   " ;;\n"
                                   "esac\n");
        SchedulerDetail::SetCrontabProgramForTesting(program_);
    }
    // The image `crontab -` received, or "<none>".
    std::string Written() const {
        struct stat st;
        return ::stat(Path("written").c_str(), &st) == 0
                   ? test_support::ReadFileOrDie(Path("written"))
                   : "<none>";
    }
    std::vector<std::vector<std::string>> Calls() const { return folder_.Calls("crontab"); }

private:
    std::string Path(const std::string& name) const { return env_.temp().Join(name); }

    scheduler_test::SchedulerEnv env_;
    test_support::FakeProgramFolder folder_;
    std::string program_;
};

// The command lines the scheduler starts.
class Commands {
public:
    Commands() {
        SchedulerDetail::SetCommandObserverForTesting([this](const std::string& command) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(command);
        });
    }
    ~Commands() { SchedulerDetail::SetCommandObserverForTesting(nullptr); }
    Lines Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    Lines lines_;
};

TEST(CronFileTest, ReadsAndWritesTheUsersCrontabWithTheCommandsOfTheScheduler) {
    FakeCrontab crontab;
    Commands commands;
    crontab.SetListing("A\n" + kStart + WrapperLine(3) + WrapperLine(4) + kEnd + "B\n");
    EXPECT_EQ(RemoveSchedulerCrontabSection("root"), 0u);
    const std::string& p = crontab.program();
    EXPECT_EQ(commands.Get(),
              (Lines{p + " -l -u root 2> /dev/null", p + " -  -u root 2> /dev/null"}));
    EXPECT_EQ(crontab.Calls(),
              (std::vector<Lines>{{p, "-l", "-u", "root"}, {p, "-", "-u", "root"}}));
    EXPECT_EQ(crontab.Written(), "A\nB\n");
}

TEST(CronFileTest, WritesNothingWithoutAChangeOrASection) {
    FakeCrontab crontab;
    Commands commands;
    crontab.SetListing("A\n" + kStart + WrapperLine(3) + kEnd);
    {
        CronFile file("root");
        EXPECT_EQ(file.GetReadResult(), 0u);
        EXPECT_EQ(file.Flush(true), 0u);
        file.AddEntry(WrapperLine(3));  // the same line
        EXPECT_FALSE(file.IsChanged());
    }
    crontab.SetListing("A\n" + kStart.substr(0, kStart.size() - 1) + " \n");
    EXPECT_EQ(RemoveSchedulerCrontabSection("root"), 0u);
    EXPECT_EQ(commands.Get().size(), 2u);  // the two reads
    EXPECT_EQ(crontab.Written(), "<none>");
}

TEST(CronFileTest, SendsBackEveryLineOutsideTheSectionAsItCame) {
    struct Case {
        const char* name;
        std::string listing, written;
    };
    const std::string header =
        "# DO NOT EDIT THIS FILE - edit the master and reinstall.\n"
        "# (/tmp/crontab.x installed on Mon Jan  1 00:00:00 2024)\n"
        "# (Cron version -- $Id: crontab.c,v 2.13 $)\n";
    const std::string long_line = "0 1 * * * echo " + std::string(1184, 'x') + "\n";
    const Case kCases[] = {
        {"a printed header", header + "A\n" + kStart + WrapperLine(1) + kEnd + "B\n", "A\nB\n"},
        {"CR LF line ends", "A\r\n" + kStart + WrapperLine(1) + kEnd + "B\r\nC\r\n",
         "A\r\nB\r\nC\r\n"},
        {"a line of 1,200 bytes", long_line + kStart + kEnd + long_line, long_line + long_line},
        {"no newline at the end", "A\n" + kStart + kEnd + "B", "A\nB\n"},
    };
    for (const Case& c : kCases) {
        FakeCrontab crontab;
        crontab.SetListing(c.listing);
        EXPECT_EQ(RemoveSchedulerCrontabSection("root"), 0u) << c.name;
        EXPECT_EQ(crontab.Written(), c.written) << c.name;
    }
    FakeCrontab crontab;
    crontab.SetListing(long_line);
    CronFile file("root");
    ASSERT_EQ(file.GetBeforeLines().size(), 3u);
    EXPECT_EQ(file.GetBeforeLines()[0].size(), 510u);
    EXPECT_EQ(file.GetBeforeLines()[1].size(), 510u);
    EXPECT_EQ(file.GetBeforeLines()[2].size(), 180u);
}

TEST(CronFileTest, PutsNoInvalidLineIntoTheSection) {
    FakeCrontab crontab;
    crontab.SetListing(kStart + WrapperLine(3) + kEnd);
    test_support::AssertCapture asserts;
    CronFile file("root");
    for (const std::string& line :
         {std::string("0 1 * * * rm -rf /\n"), WrapperLine(0), WrapperLine(4, "Cron")})
        file.AddEntry(line);
    EXPECT_EQ(file.GetSectionLines(), Lines{WrapperLine(3)});
    EXPECT_FALSE(file.IsChanged());
    EXPECT_EQ(asserts.Reports(),
              Lines(3, test_support::AssertReport("newEntry.IsValid()",
                                                  "schedule/linux/lib/cron_file", 214)));
}

TEST(CronFileTest, ReportsAFailedWriteAndKeepsTheChange) {
    FakeCrontab crontab;
    // 200 KiB of jobs: more than a pipe holds, so the write meets the closed pipe.
    std::string jobs;
    while (jobs.size() < 200 * 1024)
        jobs += "0 1 * * * /bin/true " + std::to_string(jobs.size()) + "\n";
    crontab.SetListing(jobs);
    for (const char* body : {"exit 0", "cat > /dev/null; exit 1"}) {
        crontab.SetWriteBody(body);
        CronFile file("root");
        file.AddEntry(WrapperLine(5));
        EXPECT_TRUE(file.IsChanged());
        EXPECT_EQ(file.Flush(true), 127u) << body;
        EXPECT_TRUE(file.IsChanged()) << body;
    }
    crontab.SetListing("A\n" + kStart + kEnd);
    EXPECT_EQ(RemoveSchedulerCrontabSection("root"), 127u);
}

TEST(CronFileTest, TakesAMissingCrontabAsAnEmptyOneAndNeverWritesAnUnreadOne) {
    {
        FakeCrontab crontab;
        Commands commands;
        crontab.SetListFailure(1, "no crontab for root\n");
        EXPECT_EQ(RemoveSchedulerCrontabSection("root"), 0u);
        EXPECT_EQ(commands.Get(), (Lines{crontab.program() + " -l -u root 2> /dev/null",
                                         crontab.program() + " -l -u root 2>&1 > /dev/null"}));
        EXPECT_EQ(crontab.Written(), "<none>");
        {
            CronFile file("root");
            EXPECT_EQ(file.GetReadResult(), 0u);
            file.AddEntry(WrapperLine(5));
        }
        EXPECT_EQ(crontab.Written(), kStart + WrapperLine(5) + kEnd);
    }
    struct Case {
        const char* name;
        int status;
        std::string error;
    };
    const Case kCases[] = {
        {"another failure", 1, "'crontabs' is not a directory, bailing out.\n"},
        {"another user's missing crontab", 1, "no crontab for daemon\n"},
        {"a user whose name begins with root's", 1, "no crontab for rootkit\n"},
        {"a silent failure", 2, ""},
    };
    for (const Case& c : kCases) {
        FakeCrontab crontab;
        crontab.SetListing("A\n" + kStart + WrapperLine(1) + kEnd);
        crontab.SetListFailure(c.status, c.error);
        EXPECT_EQ(RemoveSchedulerCrontabSection("root"), 127u) << c.name;
        {
            CronFile file("root");
            EXPECT_EQ(file.GetReadResult(), 127u) << c.name;
            file.AddEntry(WrapperLine(5));
            EXPECT_EQ(file.Flush(false), 127u) << c.name;
        }
        EXPECT_EQ(crontab.Written(), "<none>") << c.name;
    }
}

TEST(CronFileTest, PutsOnlyPlainUserNamesIntoCommands) {
    for (const char* name : {"a b", "x;y", "$(id)", "`id`", "it's", "a\"b", "-u", "", "a$b", "$",
                             "a\nb", "na\xc3\xafve"}) {
        FakeCrontab crontab;
        Commands commands;
        crontab.SetListing("A\n" + kStart + kEnd);
        EXPECT_EQ(RemoveSchedulerCrontabSection(name), 87u) << name;
        EXPECT_TRUE(commands.Get().empty()) << name;
        EXPECT_TRUE(crontab.Calls().empty()) << name;
    }
    for (const char* name : {"root", "backup.user_1-x", "machine$", "a-"}) {
        FakeCrontab crontab;
        Commands commands;
        crontab.SetListing("A\n" + kStart + kEnd);
        EXPECT_EQ(RemoveSchedulerCrontabSection(name), 0u) << name;
        ASSERT_EQ(commands.Get().size(), 2u) << name;
        EXPECT_EQ(commands.Get()[1], crontab.program() + " -  -u " + name + " 2> /dev/null");
    }
}

TEST(CronFileTest, WaitsForTheCrontabLockOfAnotherProcess) {
    FakeCrontab crontab;
    Commands commands;
    crontab.SetListing("A\n" + kStart + kEnd);
    ASSERT_EQ(RemoveSchedulerCrontabSection("root"), 0u);  // makes the lock file
    ASSERT_EQ(commands.Get().size(), 2u);
    scheduler_test::LockHolder holder(crontab.env().DataDir() + "/lockdata/crontab.lock");
    std::atomic<uint32_t> result{99};
    std::thread removal([&] { result = RemoveSchedulerCrontabSection("root"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(commands.Get().size(), 2u);
    holder.Release();
    removal.join();
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(commands.Get().size(), 4u);
}

TEST(CronFileTest, AnswersAccessDeniedWhenTheLockIsRefused) {
    FakeCrontab crontab;
    Commands commands;
    ASSERT_EQ(::mkdir(crontab.env().DataRoot().c_str(), 0755), 0);
    crontab.env().temp().WriteFile("var-lib/Veltran", "in the way");
    EXPECT_EQ(RemoveSchedulerCrontabSection("root"), 5u);
    EXPECT_TRUE(commands.Get().empty());
}

TEST(CronFileTest, LeavesTheLockdataFolderAndAnEmptyLockFile) {
    FakeCrontab crontab;
    const mode_t umask_before = ::umask(022);
    EXPECT_EQ(RemoveSchedulerCrontabSection("root"), 0u);
    ::umask(umask_before);
    struct stat st;
    ASSERT_EQ(::stat((crontab.env().DataDir() + "/lockdata").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(::stat((crontab.env().DataDir() + "/lockdata/crontab.lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode, static_cast<mode_t>(S_IFREG | 0640));
    EXPECT_EQ(st.st_size, 0);
}

}  // namespace

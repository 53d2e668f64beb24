// The libraries that ldd resolves and the C library's version: Debian's own ldd and rpm, and in
// a throw-away root an ldd and an rpm that answer as other distributions' do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/linex/shell_quote.h"
#include "linux_install/driver/engine_services.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/throwaway_root.h"

namespace {

using Calls = std::vector<std::vector<std::string>>;

constexpr char kLdd[] = "/usr/bin/ldd";
constexpr char kRpm[] = "/bin/rpm";

// An ldd that resolves libc.so.6 to `path` for /bin/ls; `prefix` stands before the library's
// name on its line.
std::string LddBody(const std::string& path, const std::string& prefix = "") {
    return "[ \"$1\" = /bin/ls ] || exit 1\n"
           "printf '\\tlinux-vdso.so.1 (0x00007ffc)\\n'\n"
           "printf '\\tlibselinux.so.1 => /lib/x86_64-linux-gnu/libselinux.so.1 (0x00007f01)\\n'\n"
           "printf '\\t%slibc.so.6 => %s (0x00007f02)\\n' " +
           LinuxEx::ShellQuote(prefix) + " " + LinuxEx::ShellQuote(path) + "\n";
}

class SystemLibrariesTest : public testing::Test {
protected:
    test_support::FakeDriverScope driver_;
};

TEST_F(SystemLibrariesTest, LddNamesTheLibraryThatAProgramLoads) {
    const std::string libc = FindLibraryWithLdd("libc.so.6", "/bin/ls");
    ASSERT_FALSE(libc.empty());
    EXPECT_EQ(libc.rfind("/libc.so.6"), libc.size() - 10) << libc;
    EXPECT_EQ(access(libc.c_str(), R_OK), 0) << libc;
    EXPECT_EQ(FindLibraryWithLdd("libnotlinked.so.1", "/bin/ls"), "");
    EXPECT_EQ(FindLibraryWithLdd("libc.so.6", "/nonexistent/program"), "");
}

TEST_F(SystemLibrariesTest, Debian12HasNoGlibcVersionOfThisKind) {
    const std::string release = test_support::ReadFileOrDie("/etc/debian_version");
    if (release.compare(0, 3, "12.") != 0) GTEST_SKIP() << "not Debian 12: " << release;
    const test_support::LogCapture log;
    // Debian's rpm keeps its database below the home directory: a private one, empty as root's.
    const test_support::TempDir home;
    const test_support::ScopedEnv home_variable("HOME");
    home_variable.Set(home.path().c_str());
    // libc.so.6 is a plain file there, and no RPM package owns it.
    EXPECT_EQ(GetGlibcVersion(), "");
    for (const std::string& message : log.Messages())
        EXPECT_EQ(message.rfind("glibc version:", 0), std::string::npos) << message;
}

TEST_F(SystemLibrariesTest, TheVersionComesFromTheLinkOrElseFromTheOwningPackage) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    const test_support::TempDir dir;
    const std::string lib = dir.Join("lib");
    // ldd's words hold no blank.
    const std::string hostile = dir.Join("it's;touch${IFS}PWNED;$(touch${IFS}PWNED)");
    ASSERT_EQ(mkdir(lib.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(hostile.c_str(), 0755), 0);
    ASSERT_EQ(symlink("libc-2.17.so", (lib + "/libc.so.6").c_str()), 0);
    ASSERT_EQ(symlink("libc.so", (lib + "/libc-other.so.6").c_str()), 0);
    dir.WriteFile("lib/libc-plain.so.6", "");
    dir.WriteFile(hostile.substr(dir.path().size() + 1) + "/libc.so.6", "");

    struct Case {
        const char* what;
        std::string ldd;  // the path ldd prints; empty: ldd finds nothing
        std::string prefix;
        std::string rpm;  // what rpm prints for that path, exiting with 0; empty: exits with 1
        std::string version;
        std::string asked;  // the path rpm was asked about, if any
    };
    const Case kCases[] = {
        {"a link to libc-2.17.so", lib + "/libc.so.6", "", "glibc-9.9-1.x86_64\n", "2.17", ""},
        {"a line longer than a read", lib + "/libc.so.6", std::string(3000, 'x'),
         "glibc-9.9-1.x86_64\n", "2.17", ""},
        {"a link to another name", lib + "/libc-other.so.6", "", "glibc-9.9-1.x86_64\n", "", ""},
        {"a plain file that an RPM owns", lib + "/libc-plain.so.6", "",
         "glibc-2.17-317.el7.x86_64\nglibc-2.17-317.el7.i686\n", "2.17-317.el7.x86_64\n",
         lib + "/libc-plain.so.6"},
        {"a plain file that no RPM owns", lib + "/libc-plain.so.6", "", "", "",
         lib + "/libc-plain.so.6"},
        {"ldd finds nothing", "", "", "glibc-2.12-1.7.el6.x86_64\n", "2.12-1.7.el6.x86_64\n",
         "/lib64/libc.so.6"},
        {"a path with shell characters", hostile + "/libc.so.6", "", "glibc-2.5-24\n", "2.5-24\n",
         hostile + "/libc.so.6"},
    };
    for (const Case& c : kCases) {
        test_support::ThrowawayRoot root;
        root.AddFake(kLdd, c.ldd.empty() ? "exit 0" : LddBody(c.ldd, c.prefix));
        root.AddFake(kRpm, c.rpm.empty() ? "exit 1" : "printf '%s' " + LinuxEx::ShellQuote(c.rpm));
        root.Run([&] {
            const test_support::LogCapture log;
            EXPECT_EQ(GetGlibcVersion(), c.version) << c.what;
            // A version from rpm keeps its line break, which ends the log line twice.
            const std::string logged = c.version.substr(0, c.version.find('\n'));
            if (!c.version.empty()) {
                EXPECT_THAT(log.Messages(), testing::Contains("glibc version: " + logged))
                    << c.what;
            }
        });
        const Calls rpm = root.FakeCalls(kRpm);
        if (c.asked.empty()) {
            EXPECT_EQ(rpm, Calls()) << c.what;
        } else {
            EXPECT_EQ(rpm, Calls({{kRpm, "-qf", c.asked}})) << c.what;
        }
        EXPECT_EQ(root.FakeCalls(kLdd), Calls({{kLdd, "/bin/ls"}})) << c.what;
    }
}

}  // namespace

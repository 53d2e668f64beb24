/*
 * Runs OpenUrlOrDocument and LaunchViewer against a made-up machine and checks which program they
 * start and with which arguments. The fixture moves the opener's fixed program directories below a
 * temporary root, where tests install fake programs that record their calls. A test installs
 * fakes, opens a target and reads the records back; programs run in the background, so an expected
 * record has to be waited for before it is compared.
 */
#include "core/linex/desktop_opener.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/linex/desktop_opener_detail.h"
#include "tests/support/fake_programs.h"
#include "tests/support/temp_dir.h"

namespace LinuxEx {
namespace {

using test_support::FakeProgramFolder;

// Widens char by char without decoding UTF-8, so the text must be ASCII to come out unchanged.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A machine whose fixed program directories lie below a temporary root.
class DesktopOpenerTest : public ::testing::Test {
protected:
    DesktopOpenerTest() { detail::SetDesktopProgramRootForTest(root_.path()); }
    ~DesktopOpenerTest() override {
        detail::SetDesktopProgramRootForTest("");
        // The opener leaves its shells to the caller, which here is the test program: reap
        // them, so that later tests of the same program find no child of their own left over.
        while (waitpid(-1, nullptr, 0) > 0) {
        }
    }

    // Installs the fake `program` into the directory `dir` of the machine; returns its path.
    std::string Install(const std::string& dir, const std::string& program) {
        return Folder(dir).Add(program);
    }

    // Creates a folder on first use and returns the same object afterwards. `dir` needs its
    // leading slash, since it is appended directly to the root path.
    FakeProgramFolder& Folder(const std::string& dir) {
        auto& folder = folders_[dir];
        if (!folder) folder = std::make_unique<FakeProgramFolder>(root_.path() + dir);
        return *folder;
    }

    // The one call of `program` in `dir`, waited for (it runs in the background).
    std::vector<std::string> OnlyCall(const std::string& dir, const std::string& program) {
        FakeProgramFolder& folder = Folder(dir);
        EXPECT_TRUE(folder.WaitForCalls(program, 1));
        // Read after the wait, which asks for one call; the size check then also notices a second
        // one already recorded.
        const auto calls = folder.Calls(program);
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? std::vector<std::string>() : calls[0];
    }

    bool NothingCalled() {
        // Looks just at folders asked for through Folder or Install and at the names listed here,
        // so a fake with a new name has to be added to the list.
        for (const auto& [dir, folder] : folders_) {
            for (const char* program :
                 {"htmlview", "xdg-open", "firefox", "konqueror", "xpdf", "tool"}) {
                if (!folder->Calls(program).empty()) return false;
            }
        }
        return true;
    }

    // Declared before folders_, so it is destroyed after the folders that lie in it.
    test_support::TempDir root_;
    std::map<std::string, std::unique_ptr<FakeProgramFolder>> folders_;
};

TEST_F(DesktopOpenerTest, AWebPageOpensWithTheFirstBrowserOfTheList) {
    const std::string xdg_open = Install("/usr/bin", "xdg-open");
    Install("/sbin", "firefox");  // later in the list of programs, earlier directory
    const std::string url = "https://example.com/device?code=A B";
    EXPECT_TRUE(OpenUrlOrDocument(Wide(url)));
    // A recorded call starts with the path the program was run by, then its arguments; the blank
    // in the URL must not split it.
    EXPECT_EQ(OnlyCall("/usr/bin", "xdg-open"), (std::vector<std::string>{xdg_open, url}));
    EXPECT_TRUE(Folder("/sbin").Calls("firefox").empty());
}

TEST_F(DesktopOpenerTest, DirectoriesAreTriedInTheirOrder) {
    const std::string first = Install("/usr/sbin", "htmlview");
    Install("/usr/bin", "htmlview");
    EXPECT_TRUE(OpenUrlOrDocument(u"http://a/"));
    EXPECT_EQ(OnlyCall("/usr/sbin", "htmlview")[0], first);
    EXPECT_TRUE(Folder("/usr/bin").Calls("htmlview").empty());
}

TEST_F(DesktopOpenerTest, TheTargetReachesTheProgramAsOneUnchangedArgument) {
    const std::string browser = Install("/bin", "firefox");
    // Quotes, a semicolon and $(id) mean something to a shell, so a target pasted into a command
    // line without proper quoting would arrive changed.
    for (const std::string url : {"http://x/?q='; touch /tmp/veltran-pwned; '",
                                  "mailto:o'brien@example.com?subject=$(id)"}) {
        EXPECT_TRUE(OpenUrlOrDocument(Wide(url)));
        FakeProgramFolder& folder = Folder("/bin");
        ASSERT_TRUE(folder.WaitForCalls("firefox", 1));
        EXPECT_EQ(folder.Calls("firefox").back(), (std::vector<std::string>{browser, url}));
        // Drops the record so that the wait in the next round cannot be met by this round's call.
        unlink((folder.path() + "/.calls/firefox").c_str());
    }
    // This file would exist if a shell had run the touch inside the first URL.
    EXPECT_NE(access("/tmp/veltran-pwned", F_OK), 0);
}

TEST_F(DesktopOpenerTest, TargetsThatAreNotRecognisedStartNothing) {
    // With a browser installed, a false result has to come from the target itself. The uppercase
    // scheme shows that matching is case-sensitive.
    Install("/usr/bin", "xdg-open");
    for (const char16_t* target :
         {u"HTTP://EXAMPLE.COM", u"ftp://example.com", u"", u"file", u"www.example.com"}) {
        EXPECT_FALSE(OpenUrlOrDocument(target));
    }
    EXPECT_TRUE(NothingCalled());
}

TEST_F(DesktopOpenerTest, LocalDocumentsOpenWithABrowserOrAPdfViewer) {
    // Both viewers are present, so the document decides: the .pdf goes to xpdf, the directory to
    // the browser.
    const std::string browser = Install("/usr/bin", "xdg-open");
    const std::string viewer = Install("/usr/local/Acrobat6/bin", "xpdf");
    test_support::TempDir documents;
    const std::string pdf = documents.WriteFile("manual.pdf", "%PDF");
    EXPECT_TRUE(OpenUrlOrDocument(Wide(pdf)));
    EXPECT_EQ(OnlyCall("/usr/local/Acrobat6/bin", "xpdf"), (std::vector<std::string>{viewer, pdf}));
    EXPECT_TRUE(OpenUrlOrDocument(Wide(documents.path())));
    EXPECT_EQ(OnlyCall("/usr/bin", "xdg-open"),
              (std::vector<std::string>{browser, documents.path()}));

    // Not a document: a program, or nothing at all.
    const std::string program = Install("/x", "run-me");
    EXPECT_FALSE(OpenUrlOrDocument(Wide(program)));
    EXPECT_FALSE(OpenUrlOrDocument(Wide(documents.Join("missing.html"))));
}

TEST_F(DesktopOpenerTest, FileTargetsChooseTheViewerByTheirName) {
    Install("/usr/bin", "xdg-open");
    Install("/usr/X11R6/bin", "xpdf");
    EXPECT_TRUE(OpenUrlOrDocument(u"file:///tmp/report.pdf"));
    EXPECT_EQ(OnlyCall("/usr/X11R6/bin", "xpdf")[1], "file:///tmp/report.pdf");
    EXPECT_TRUE(OpenUrlOrDocument(u"file:///tmp/index.html"));
    EXPECT_EQ(OnlyCall("/usr/bin", "xdg-open")[1], "file:///tmp/index.html");
}

TEST_F(DesktopOpenerTest, ExecuteTargetsRunANamedProgramOfTheirDirectories) {
    const std::string tool = Install("/usr/local/bin", "tool");
    EXPECT_TRUE(OpenUrlOrDocument(u"execute://tool"));
    // Text after the @ becomes one argument, blanks included; without an @ the program still gets
    // one argument, an empty one.
    EXPECT_EQ(OnlyCall("/usr/local/bin", "tool"), (std::vector<std::string>{tool, ""}));
    unlink((Folder("/usr/local/bin").path() + "/.calls/tool").c_str());
    EXPECT_TRUE(OpenUrlOrDocument(u"execute://tool@--show me"));
    EXPECT_EQ(OnlyCall("/usr/local/bin", "tool"), (std::vector<std::string>{tool, "--show me"}));

    // Names that would lead out of the listed directories are refused.
    for (const char16_t* target :
         {u"execute://../local/bin/tool", u"execute://local/bin/tool",
          u"execute:///usr/local/bin/tool", u"execute://", u"execute://@x", u"execute://.",
          u"execute://..", u"execute://..@x", u"execute://missing"}) {
        EXPECT_FALSE(OpenUrlOrDocument(target));
    }
}

TEST_F(DesktopOpenerTest, AProgramOnlyInTheCurrentDirectoryIsNeverRun) {
    test_support::TempDir cwd;
    FakeProgramFolder here(cwd.path());
    here.Add("xdg-open");
    here.Add("tool");
    Folder("/usr/bin");
    root_.WriteFile("usr/bin/firefox", "#!/bin/sh\n");  // present but not executable
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(cwd.path().c_str()), 0);
    // Both results are kept and checked after the return to the previous directory.
    const bool browser = OpenUrlOrDocument(u"https://example.com");
    const bool tool = OpenUrlOrDocument(u"execute://tool");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_FALSE(browser);
    EXPECT_FALSE(tool);
    EXPECT_TRUE(here.Calls("xdg-open").empty());
    EXPECT_TRUE(here.Calls("tool").empty());
}

TEST_F(DesktopOpenerTest, KonquerorIsStartedThroughTheDbusLaunchOfTheFixedDirectories) {
    const std::string konqueror = Install("/usr/bin", "konqueror");
    // One on PATH that must never be chosen.
    FakeProgramFolder on_path(root_.Join("on-path"));
    on_path.Add("dbus-launch");
    const char* old_path = std::getenv("PATH");
    // Copied because setenv may invalidate the string getenv returned.
    const std::string saved = old_path ? old_path : "";
    setenv("PATH", on_path.PathFirst(saved).c_str(), 1);
    // Konqueror is installed, but no fixed directory has dbus-launch yet, so this must fail
    // although PATH offers one.
    const bool without_launcher = OpenUrlOrDocument(u"http://example.com/");
    const std::string dbus_launch = Install("/bin", "dbus-launch");
    const bool started = OpenUrlOrDocument(u"http://example.com/");
    setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(without_launcher);
    EXPECT_TRUE(started);
    EXPECT_EQ(OnlyCall("/bin", "dbus-launch"),
              (std::vector<std::string>{dbus_launch, konqueror, "http://example.com/"}));
    EXPECT_TRUE(on_path.Calls("dbus-launch").empty());
    EXPECT_TRUE(Folder("/usr/bin").Calls("konqueror").empty());
}

TEST_F(DesktopOpenerTest, AZeroInTheTargetOrTheProgramNameStartsNothing) {
    Install("/usr/bin", "xdg-open");
    Install("/usr/local/bin", "tool");
    const std::u16string zero(1, u'\0');
    for (const std::u16string& target :
         {u"https://example.com/" + zero + u"; id", u"execute://tool" + zero + u"x",
          u"execute://tool@a" + zero + u"b", std::u16string(u"execute://tool\u0100x")}) {
        EXPECT_FALSE(OpenUrlOrDocument(target));
    }
    // The length 6 keeps the zero and the x; without it the string would end at tool, which is
    // installed.
    EXPECT_FALSE(LaunchViewer(std::string("tool\0x", 6), u"", {"/usr/local/bin"}));
    EXPECT_TRUE(NothingCalled());
}

}  // namespace
}  // namespace LinuxEx

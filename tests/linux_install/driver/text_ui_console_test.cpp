// The console faces of the text UI toolkit: with TextUiActive clear every operation prints to
// the console or takes its default answer, and newt is never called (it is not loaded here).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "linux_install/driver/options.h"
#include "linux_install/driver/text_ui.h"
#include "tests/support/driver_services_fake.h"

namespace {

struct Output {
    std::string out;
    std::string err;
};

// Runs the action with both streams redirected and returns what each received. gtest allows one
// capturer per stream at a time, so an action must not call Capture itself.
Output Capture(const std::function<void()>& action) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    action();
    // Text still in the stdio buffers must reach the redirected streams before the captures are
    // read.
    fflush(stdout);
    fflush(stderr);
    Output output;
    output.out = testing::internal::GetCapturedStdout();
    output.err = testing::internal::GetCapturedStderr();
    return output;
}

// A file holding `text`, read from its start.
std::unique_ptr<FILE, int (*)(FILE*)> FileWith(const std::string& text) {
    // The deleter closes the file, and a tmpfile is removed on close. In a call such as
    // AskDependencyConflict(FileWith(...).get()) the temporary lives until the whole expression
    // ends, so the pointer stays valid during the call.
    std::unique_ptr<FILE, int (*)(FILE*)> file(tmpfile(), fclose);
    fputs(text.c_str(), file.get());
    // C requires a repositioning or a flush between writing and reading the same stream.
    rewind(file.get());
    return file;
}

class TextUiConsoleTest : public testing::Test {
protected:
    test_support::FakeDriverScope scope_;
};

TEST_F(TextUiConsoleTest, MessagesAndProgressPrintTheirTexts) {
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string out;
        std::string err;
    };
    // In the text boxes a run of newlines prints as one space for each newline but the last, then
    // a line break: four newlines after "a" give "a", three spaces and one break. The error box is
    // the one case here that writes to stderr; both kinds of error with details go to stdout.
    const Case kCases[] = {
        {"status popup",
         [] {
             ShowStatusMessage(50, 5, nullptr, "%s", "Initializing...");
             CloseStatusMessage();
         },
         "Initializing...Done\n", ""},
        {"status progress",
         [] {
             // "Done" for A is printed no later than the start of B. Nothing follows the start of
             // B, so its "Done" has to come from destroying the object when the action returns.
             const std::unique_ptr<rpmProgress> progress = CreateStatusRpmProgress("T");
             progress->StartPackage(10, "A", "first");
             progress->SetPercent(5, 10);
             progress->StartPackage(20, "B", "second");
         },
         "T\nA...Done\nB...Done\n", ""},
        {"status progress without packages", [] { CreateStatusRpmProgress("T"); }, "T\n", ""},
        {"transaction progress",
         [] {
             // A total of zero before the first package must be accepted and print nothing. Unlike
             // the status progress, this one ends no package with "Done".
             const std::unique_ptr<rpmProgress> progress = CreateRealRpmProgress("T", 30);
             progress->SetPercent(0, 0);
             progress->StartPackage(10, "A", "first");
             progress->SetPercent(50, 100);
             progress->StartPackage(20, "B", "second");
         },
         "T\nA\nB\n", ""},
        {"progress window",
         [] {
             // On the console there is no window, so the other two functions must accept the null
             // pointer. The message "the files" is not printed, just the title.
             ProgressWindow* window = CreateProgressWindow("Copying", "the files");
             EXPECT_EQ(window, nullptr);
             SetProgressWindowPercent(window, 50);
             DestroyProgressWindow(window);
         },
         "Copying\n", ""},
        {"error box", [] { ShowErrorBox("%s", "x"); }, "", "x\n"},
        {"error with details", [] { ShowErrorWithDetails("t", "d", nullptr); }, "t\nd\n", ""},
        {"error without details", [] { ShowErrorWithDetails("t", nullptr, "OK"); }, "t\n", ""},
        {"message box", [] { ShowMessageBox("m", "OK"); }, "m\n", ""},
        {"text box", [] { EXPECT_EQ(CreateTextboxFromText("a\n\nb"), nullptr); }, "a \nb", ""},
        {"text box of runs of empty lines", [] { CreateTextboxFromText("a\n\n\n\nb\n"); },
         "a   \nb\n", ""},
        {"file error box: the captured output",
         [] { ShowFileErrorBox(FileWith("  error: a\n\tb\n").get()); }, "error: a \nb \n", ""},
    };
    for (const Case& c : kCases) {
        const Output output = Capture(c.action);
        EXPECT_EQ(output.out, c.out) << c.name;
        EXPECT_EQ(output.err, c.err) << c.name;
    }
}

TEST_F(TextUiConsoleTest, TheErrorBoxKeepsWholeUtf8Sequences) {
    const std::string e_acute = "\xC3\xA9";
    struct Case {
        std::string text;
        std::string shown;
    };
    // The box shows at most 4095 bytes. 4093 letters and the two bytes of the accent fit exactly;
    // after 4094 letters just one byte is left, so the whole character is dropped; 5000 plain
    // letters are cut at 4095.
    const Case kCases[] = {
        {std::string(4093, 'a') + e_acute, std::string(4093, 'a') + e_acute},
        {std::string(4094, 'a') + e_acute, std::string(4094, 'a')},
        {std::string(5000, 'b'), std::string(4095, 'b')},
    };
    for (const Case& c : kCases) {
        const Output output = Capture([&] { ShowErrorBox("%s", c.text.c_str()); });
        EXPECT_EQ(output.err, c.shown + "\n") << c.text.size();
    }
}

TEST_F(TextUiConsoleTest, QuestionsTakeTheirDefaultsWithoutOutput) {
    struct Case {
        const char* name;
        std::function<bool()> ask;
        bool answer;
    };
    const Case kCases[] = {
        {"first by default", [] { return AskUser("t", "x", nullptr, nullptr, "Yes", "No", false); },
         false},
        {"second by default", [] { return AskUser("t", "x", "y", nullptr, "Yes", "No", true); },
         true},
        {"subgrid, second by default",
         [] {
             return RunDialogWithSubgrid("t", "x", nullptr, nullptr, "Next", "Cancel", true,
                                         nullptr, nullptr);
         },
         true},
        {"scrollable text", [] { return AskWithScrollableText("t", "x", 0, true); }, true},
        {"dependency conflict", [] { return AskDependencyConflict(FileWith("conflict\n").get()); },
         true},
        {"dependency conflict with --nodeps",
         [] {
             // The option is a static member shared by the cases, so it goes back to 0 before the
             // result is returned.
             Options::nodeps = 1;
             const bool stop = AskDependencyConflict(FileWith("conflict\n").get());
             Options::nodeps = 0;
             return stop;
         },
         false},
    };
    for (const Case& c : kCases) {
        // Starts as the wrong answer, so the check passes only if the question's result was
        // stored.
        bool answer = !c.answer;
        const Output output = Capture([&] { answer = c.ask(); });
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(output.out, "") << c.name;
        EXPECT_EQ(output.err, "") << c.name;
    }
}

}  // namespace

// The newt faces of the text UI toolkit on Debian's newt in a real terminal: screens_helper opens
// the screen a test names in a tmux pane of 80 x 24; the test reads the screen and presses keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/linux_install/driver/module_scenario.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

using test_support::TmuxPane;
using Keys = std::vector<std::string>;

constexpr int kColumns = 80;
// The default height; tests that count visible rows, such as the 13 rows of the scrollable
// question, depend on it.
constexpr int kRows = 24;

// Plain substring search over the whole screen: "row 1" is also found in "row 10", and a text that
// the window wraps onto two lines is not found.
bool Shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

// What the screen shows after `caption` on its line, up to the window's border, without the
// blanks around it; "(no caption)" when no line holds the caption.
std::string Field(const std::string& screen, const std::string& caption) {
    // The vertical box-drawing line, which takes three bytes in UTF-8; it is searched for as a
    // string, not as a single character.
    static const std::string kBorder = "\u2502";
    std::istringstream lines(screen);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(caption);
        if (at == std::string::npos) continue;
        std::string field = line.substr(at + caption.size());
        // Without a border on the line, find returns npos and substr keeps the rest of the line.
        field = field.substr(0, field.find(kBorder));
        const size_t first = field.find_first_not_of(' ');
        // A blank field gives an empty string, which differs from "(no caption)". The package
        // progress test relies on this for its name, size and summary before the first package.
        if (first == std::string::npos) return std::string();
        return field.substr(first, field.find_last_not_of(' ') + 1 - first);
    }
    return "(no caption)";
}

// One screen of screens_helper in its own pane.
class Screen {
public:
    Screen(const std::string& name, const std::vector<std::string>& args = {}, int rows = kRows)
        : result_(dir_.Join("result")), pane_(Command(name, args), kColumns, rows, Environment()) {
        // A constructor cannot return early through a fatal assertion, so a pane that did not
        // start is reported here and the test goes on.
        EXPECT_TRUE(pane_.started()) << pane_.error();
    }

    // Waits for the text; on failure the test's message shows the screen.
    void Expect(const std::string& text) const {
        EXPECT_TRUE(pane_.WaitForText(text)) << "waiting for \"" << text << "\":\n" << Text();
    }
    std::string Text() const { return pane_.Screen(); }
    void Press(const Keys& keys) const { pane_.SendKeys(keys); }
    // After a step's key: waits until the screen shows step `number`.
    void Next(int number) const {
        // Waiting for the new step's text keeps the caller from reading the screen of the step
        // before, since the program redraws some time after the key is sent.
        Press({"x"});
        Expect("step " + std::to_string(number));
    }

    // Waits for the program to end well; its answer.
    std::string Answer() const {
        // The program writes its answer to the result file, which is read only after an exit with
        // status 0. Otherwise a marker comes back that matches no expected answer, so the caller's
        // comparison fails too.
        const int status = pane_.WaitForExit();
        EXPECT_EQ(status, 0) << Text();
        return status == 0 ? test_support::ReadFileOrDie(result_) : "(still running)";
    }

private:
    std::vector<std::string> Command(const std::string& name,
                                     const std::vector<std::string>& args) {
        // The helper takes the path of its result file first, then the name of the screen, then
        // that screen's own arguments.
        std::vector<std::string> command = {test_support::HelperPath("screens_helper"), result_,
                                            name};
        command.insert(command.end(), args.begin(), args.end());
        return command;
    }
    std::map<std::string, std::string> Environment() const {
        // The UTF-8 locale lets the box-drawing characters through, which Field and several tests
        // look for. The last variable names a path in this screen's own temporary directory that
        // the class never creates.
        return {{"LANG", "C.UTF-8"},
                {"LC_ALL", "C.UTF-8"},
                {"VELTRAN_TEST_I18N", dir_.Join("no-i18n")}};
    }

    // The order of these members matters: result_ is a path inside dir_, and Command reads result_
    // while pane_ is being built. Destruction runs the other way, so the pane goes before the
    // directory.
    test_support::TempDir dir_;
    std::string result_;
    TmuxPane pane_;
};

TEST(TextUiScreenTest, AMessageOfNineLinesScrollsInSixRows) {
    const Screen screen("message-box");
    screen.Expect("line 1");
    const std::string first = screen.Text();
    EXPECT_TRUE(Shows(first, "Message")) << first;
    EXPECT_TRUE(Shows(first, "line 6")) << first;
    EXPECT_FALSE(Shows(first, "line 7")) << first;
    // The box takes the focus and scrolls.
    screen.Press({"Tab", "Down", "Down", "Down"});
    screen.Expect("line 9");
    const std::string scrolled = screen.Text();
    EXPECT_FALSE(Shows(scrolled, "line 3")) << scrolled;
    EXPECT_TRUE(Shows(scrolled, "line 4")) << scrolled;
    // The text still has the focus after scrolling; Tab returns to the button before Enter.
    screen.Press({"Tab", "Enter"});
    EXPECT_EQ(screen.Answer(), "");
}

TEST(TextUiScreenTest, ErrorBoxesAreTitledErrorWithOneButton) {
    struct Case {
        const char* screen;
        std::vector<std::string> args;
        std::vector<std::string> shown;
        std::string button;
    };
    // The file error box drops the blanks before its text, as its console face does. The details
    // hold empty lines, so their two parts are looked for separately.
    const Case kCases[] = {
        {"error-box", {"Something has failed."}, {"Something has failed."}, "Exit"},
        {"error-with-details",
         {"The registration has failed.", "first detail\n\n\nsecond detail"},
         {"The registration has failed.", "first detail", "second detail"},
         "Close"},
        {"file-error-box",
         {"   error: package a is missing\n"},
         {"error: package a is missing"},
         "Exit"},
    };
    for (const Case& c : kCases) {
        const Screen screen(c.screen, c.args);
        screen.Expect(c.shown[0]);
        const std::string text = screen.Text();
        EXPECT_TRUE(Shows(text, "Error")) << c.screen << "\n" << text;
        EXPECT_TRUE(Shows(text, c.button)) << c.screen << "\n" << text;
        for (const std::string& shown : c.shown)
            EXPECT_TRUE(Shows(text, shown)) << shown << "\n" << text;
        // No Tab is needed, because the single button has the focus from the start.
        screen.Press({"Enter"});
        EXPECT_EQ(screen.Answer(), "") << c.screen;
    }
}

TEST(TextUiScreenTest, AQuestionAnswersTheButtonPressedAndEnterTakesTheDefault) {
    struct Case {
        const char* default_button;
        Keys keys;
        const char* answer;
    };
    // With two buttons one Tab reaches the other one, and from the second it wraps round to the
    // first. The pairs show that the default button decides where the focus starts, not which
    // answer Enter gives.
    const Case kCases[] = {
        {"first", {"Enter"}, "first"},
        {"second", {"Enter"}, "second"},
        {"first", {"Tab", "Enter"}, "second"},
        {"second", {"Tab", "Enter"}, "first"},
    };
    for (const Case& c : kCases) {
        const Screen screen("question", {c.default_button});
        screen.Expect("Second");
        const std::string text = screen.Text();
        EXPECT_TRUE(Shows(text, "Question")) << text;
        EXPECT_TRUE(Shows(text, "Pick a button.")) << text;
        EXPECT_TRUE(Shows(text, "Enter takes the focused one.")) << text;
        screen.Press(c.keys);
        EXPECT_EQ(screen.Answer(), c.answer)
            << c.default_button << " " << testing::PrintToString(c.keys);
    }
}

TEST(TextUiScreenTest, AStatusPopupStaysUntilItIsClosed) {
    const Screen screen("status-popup");
    screen.Expect("step 1");
    EXPECT_TRUE(Shows(screen.Text(), "Initializing...")) << screen.Text();
    screen.Next(2);
    EXPECT_FALSE(Shows(screen.Text(), "Initializing...")) << screen.Text();
    // The helper waits for one more key after its last step, so the final screen can be read
    // before the program ends.
    screen.Press({"x"});
    EXPECT_EQ(screen.Answer(), "");
}

TEST(TextUiScreenTest, AProgressWindowShowsOnlyRisingPercentsUpTo100) {
    const Screen screen("progress-window");
    screen.Expect("step 1");
    const std::string caption = "Progress status";
    EXPECT_TRUE(Shows(screen.Text(), "Copying the files.")) << screen.Text();
    EXPECT_EQ(Field(screen.Text(), caption), "30%") << screen.Text();
    // The percent must stay at the 30% of step 1, although the helper has gone on to its second
    // step.
    screen.Next(2);
    EXPECT_EQ(Field(screen.Text(), caption), "30%") << screen.Text();
    screen.Next(3);
    EXPECT_EQ(Field(screen.Text(), caption), "100%") << screen.Text();
    screen.Press({"x"});
    EXPECT_EQ(screen.Answer(), "");
}

TEST(TextUiScreenTest, ThePackageProgressMovesByThePackagesSizes) {
    const Screen screen("package-progress");
    // Each row is the screen after one step. The overall percent is the bytes of the finished
    // packages plus the done part of the current one, out of 300, rounded down: 50 of 300 is 16%,
    // 100 is 33%, and 100 plus a quarter of 200 is 50%.
    struct Step {
        const char* name;
        const char* size;
        const char* summary;
        const char* package;
        const char* overall;
    };
    // Packages of 100 and 200 bytes in 300.
    const Step kSteps[] = {
        {"", "", "", "0%", "0%"},  // SetPercent(0, 0) before the first package
        {"pkg-a-1.0", "100", "The first package", "50%", "16%"},
        {"pkg-b-2.0", "200", "The second package", "0%", "33%"},
        {"pkg-b-2.0", "200", "The second package", "25%", "50%"},  // total 0: the package's size
        {"pkg-b-2.0", "200", "The second package", "100%", "100%"},
    };
    for (int step = 1; step <= 5; ++step) {
        // The first step is on the screen as soon as the program starts; a key is needed only to
        // reach the later ones.
        if (step == 1)
            screen.Expect("step 1");
        else
            screen.Next(step);
        // Steps count from 1, rows from 0.
        const Step& s = kSteps[step - 1];
        const std::string text = screen.Text();
        EXPECT_TRUE(Shows(text, "Installing")) << text;
        EXPECT_EQ(Field(text, "Name:"), s.name) << step << "\n" << text;
        EXPECT_EQ(Field(text, "Size:"), s.size) << step << "\n" << text;
        EXPECT_EQ(Field(text, "Summary:"), s.summary) << step << "\n" << text;
        EXPECT_EQ(Field(text, "Package progress"), s.package) << step << "\n" << text;
        EXPECT_EQ(Field(text, "Overall progress"), s.overall) << step << "\n" << text;
    }
    screen.Press({"x"});
    EXPECT_EQ(screen.Answer(), "");
}

TEST(TextUiScreenTest, AnEmptyTransactionShowsNoOverallProgress) {
    const Screen screen("empty-transaction-progress");
    screen.Expect("step 1");
    const std::string text = screen.Text();
    // The current package can stand at 50% while the overall line stays at 0%.
    EXPECT_EQ(Field(text, "Package progress"), "50%") << text;
    EXPECT_EQ(Field(text, "Overall progress"), "0%") << text;
    screen.Press({"x"});
    EXPECT_EQ(screen.Answer(), "");
}

TEST(TextUiScreenTest, ADependencyConflictShowsTheOutputWithYesFocused) {
    const Screen screen("dependency-conflict", {"  file /a conflicts with package b\n"});
    screen.Expect("Dependency Conflict");
    const std::string text = screen.Text();
    // U+2382 is part of the button labels as drawn, so it has to be in the texts searched for.
    for (const char* shown :
         {"Installing Backup Agent on the system will cause the dependency",
          "file /a conflicts with package b", "Do you want to continue?", "\u2382Yes", "\u2382No"})
        EXPECT_TRUE(Shows(text, shown)) << shown << "\n" << text;
    // Enter without a Tab proves that the focus starts on Yes.
    screen.Press({"Enter"});
    EXPECT_EQ(screen.Answer(), "continue");
}

TEST(TextUiScreenTest, AScrollableQuestionWithTheDeleteButtons) {
    std::string long_text;
    // Thirty numbered rows are more than the window can show, and the numbers tell which part of
    // the text is visible.
    for (int line = 1; line <= 30; ++line) long_text += "row " + std::to_string(line) + "\n";
    struct Case {
        std::string text;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    };
    // 24 rows: a text of more than 13 rows scrolls in 13.
    const Case kCases[] = {
        {"The partition is detected. Delete it?", {"The partition is detected. Delete it?"}, {}},
        {long_text, {"row 1", "row 13"}, {"row 14", "row 30"}},
    };
    for (const Case& c : kCases) {
        const Screen screen("scrollable-question", {c.text});
        screen.Expect("Do \u2382not delete");
        const std::string text = screen.Text();
        EXPECT_TRUE(Shows(text, "Uninstall")) << text;
        EXPECT_TRUE(Shows(text, "\u2382Delete")) << text;
        for (const std::string& shown : c.shown)
            EXPECT_TRUE(Shows(text, shown)) << shown << "\n" << text;
        // "row 14" is the first row below the visible part. Finding it would mean that the window
        // had grown past 13 rows.
        for (const std::string& hidden : c.hidden)
            EXPECT_FALSE(Shows(text, hidden)) << hidden << "\n" << text;
        // The focus is on the second button.
        screen.Press({"Enter"});
        EXPECT_EQ(screen.Answer(), "second");
    }
}

TEST(TextUiScreenTest, ADialogRunsTheCallersFormAndLeavesItToTheCaller) {
    const Screen screen("form-of-the-caller");
    screen.Expect("Type a word.");
    screen.Press({"w", "o", "r", "d", "Tab", "Enter"});
    // The answer joins the button and the word typed into the entry. The word can still be read
    // after the dialog has ended, so the dialog has not destroyed the form.
    EXPECT_EQ(screen.Answer(), "first word");
}

TEST(TextUiScreenTest, ACheckboxRowStartsCheckedAndToggles) {
    const Screen screen("checkbox-row");
    screen.Expect("Clean up all product traces");
    EXPECT_TRUE(Shows(screen.Text(), "[*]")) << screen.Text();
    screen.Press({"Space"});
    // Waits for the redraw, so that the toggle is known to have worked before the focus moves to
    // the button.
    screen.Expect("[ ]");
    screen.Press({"Tab", "Enter"});
    // The quoted blank is the checkbox's value when it is not checked.
    EXPECT_EQ(screen.Answer(), "checkbox ' '");
}

TEST(TextUiScreenTest, VariadicFunctionsPassEveryArgument) {
    const Screen screen("variadic-functions");
    // The number in this text is passed as a variadic argument. Enter closes this first window and
    // brings up the one with the three cells.
    screen.Expect("The list holds 3 items");
    screen.Press({"Enter"});
    screen.Expect("cell-three");
    const std::string text = screen.Text();
    EXPECT_TRUE(Shows(text, "cell-one cell-two cell-three")) << text;
    for (const char* button : {"One", "Two", "Three"}) EXPECT_TRUE(Shows(text, button)) << text;
    // The focus starts on One, so two Tabs reach Three. The answer shows that the last of the
    // buttons was passed and can be chosen.
    screen.Press({"Tab", "Tab", "Enter"});
    EXPECT_EQ(screen.Answer(), "Three");
}

TEST(TextUiScreenTest, TheFinalSummaryScrollsItsProblemsAboveExit) {
    // Every step failed: at 80 x 20 the window's text shows 9 of its lines.
    const Screen screen("final-summary", {"0"}, 20);
    screen.Expect("Installation Completed");
    const std::string first = screen.Text();
    EXPECT_TRUE(Shows(first, "The following problems occurred:")) << first;
    EXPECT_TRUE(Shows(first, "- failed to start service 'veltran_agent'.")) << first;
    EXPECT_TRUE(Shows(first, "Exit")) << first;
    // The instructions stand below the nine visible lines, so they must not show before scrolling.
    EXPECT_FALSE(Shows(first, "HOWTO.INSTALL")) << first;
    screen.Press({"Tab", "Down", "Down", "Down", "Down", "Down", "Down"});
    // The first Tab moves the focus from Exit to the text, and the six presses of Down bring its
    // end into view and push the heading of the problems out at the top.
    screen.Expect("See 'HOWTO.INSTALL' for further instructions.");
    EXPECT_FALSE(Shows(screen.Text(), "The following problems occurred:")) << screen.Text();
    screen.Press({"Tab", "Enter"});
    EXPECT_EQ(screen.Answer(), "");
}

TEST(TextUiScreenTest, TheFinalSummaryOfASuccessEndsWithEnter) {
    // The opposite of the "0" in the test above: no step has failed, so there are no problems to
    // list. Exit has the focus from the start and Enter alone ends the screen.
    const Screen screen("final-summary", {"ffffffff"});
    screen.Expect("Congratulations!");
    EXPECT_TRUE(Shows(screen.Text(), "Installation Completed")) << screen.Text();
    screen.Press({"Enter"});
    EXPECT_EQ(screen.Answer(), "");
}

// The snapshot module in the wizard, in a throw-away root (module_scenario.h): dkms has no
// module for the running kernel, the question offers the build, and the build's phase texts
// move the progress window. The build's clock is a file that the fake dkms sets before each
// text; each step of the build waits for the test's gate.
class ModuleBuildScreen {
public:
    ModuleBuildScreen() : clock_(scenario_.Shared("clock")) {
        // The first "dkms install" fails with status 6 because the module cannot be found, and the
        // second succeeds. That is why a good run records install, build, install.
        scenario_.SetInstallAnswers(
            {{"Error! Could not locate blkshot26.ko", 6}, module_test::kInstalled});
        // The temporary stream closes at the end of the statement, so the clock reads 0 from the
        // file before the helper first opens it.
        std::ofstream(clock_) << 0;
    }

    module_test::ModuleScenario& scenario() { return scenario_; }

    // A build step: sets the clock to `ms`, prints `text` and waits for gate `gate`.
    std::string Step(const std::string& ms, const std::string& text, int gate) const {
        const std::string gate_file = scenario_.Shared("gate" + std::to_string(gate));
        // The clock is set before the text is printed, so whoever reads the text finds the time
        // that belongs to it. The text becomes the format of the shell's printf inside single
        // quotes: it may hold \n for a line break, but a percent sign or a single quote would
        // break the command.
        return "echo " + ms + " > '" + clock_ + "'; printf '" + text + "\\n'; while [ ! -e '" +
               gate_file + "' ]; do sleep 0.01; done\n";
    }
    // The waiting loop tests just for the file's existence, so creating it empty is enough.
    void Open(int gate) const { std::ofstream(scenario_.Shared("gate" + std::to_string(gate))); }

    // Within the run: the trees, then the screen up to the build.
    std::unique_ptr<Screen> Start() const {
        module_test::MakeDirs(module_test::TreeDirectory() + "2.6.32-754.el6.x86_64");
        // These paths are absolute, so Start belongs inside the scenario's Run, where the
        // throw-away root is in place.
        module_test::MakeDirs(std::string("/lib/modules/") + module_test::kRelease +
                              "/build/include");
        // The helper gets the same clock file that the steps of the fake dkms write, so the test
        // decides how fast the build seems to run.
        auto screen = std::make_unique<Screen>(
            "kernel-module",
            std::vector<std::string>{scenario_.SystemRoot(), module_test::kRelease, clock_});
        screen->Expect("Backup Agent cannot find the precompiled BlkShot module");
        const std::string question = screen->Text();
        EXPECT_TRUE(Shows(question, "You may choose \"Skip\"")) << question;
        EXPECT_TRUE(Shows(question, "Skip")) << question;
        // The focus is on the button that builds the module, not on "Skip", so Enter goes on to
        // the build.
        screen->Press({"Enter"});
        return screen;
    }

private:
    module_test::ModuleScenario scenario_;
    std::string clock_;
};

TEST(TextUiScreenTest, TheModuleBuildMovesItsWindowByThePhaseTexts) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    ModuleBuildScreen build;
    // Twice as fast as the reference build up to "make oldconfig", four times up to "make dep",
    // 4.28 times up to "cleaning build area". The clock moves before each text, so the window
    // may show the new time at the old speed first: the speeds rise, and that never passes the
    // percent of the text.
    build.scenario().SetBuildBody(build.Step("2023", "make mrproper\\nmake oldconfig", 1) +
                                  build.Step("6509", "make dep", 2) +
                                  build.Step("20000", "  CC [M]  blkshot.o", 3) +
                                  build.Step("30000", "cleaning build area", 4) + "exit 0");
    build.scenario().Run([&](module_test::RunRecord&) {
        const std::unique_ptr<Screen> screen = build.Start();
        screen->Expect("Compiling Kernel Module");
        EXPECT_TRUE(Shows(screen->Text(), "Building the BlkShot kernel module.")) << screen->Text();
        const std::string caption = "Progress status";
        // One percent for each gate. The first step prints two phase texts under a single clock
        // value, so it has one stop and one percent.
        const std::string kPercents[] = {"2%", "17%", "53%", "85%"};
        for (int gate = 1; gate <= 4; ++gate) {
            const std::string& percent = kPercents[gate - 1];
            // The percent is padded to four characters, so the wait for "  2%" is not met by a
            // number that merely ends in 2, such as "12%".
            screen->Expect(std::string(4 - percent.size(), ' ') + percent);
            EXPECT_EQ(Field(screen->Text(), caption), percent) << screen->Text();
            // The gate opens only after the percent has been read; until then the build script
            // stays in its loop and the window cannot move on.
            build.Open(gate);
        }
        // After the fourth gate the script exits with 0 and the program ends without a key.
        EXPECT_EQ(screen->Answer(), "installed, built");
    });
    EXPECT_EQ(build.scenario().DkmsSteps(),
              (std::vector<std::string>{"install", "build", "install"}));
}

TEST(TextUiScreenTest, AFailedModuleBuildOffersWeakModules) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    ModuleBuildScreen build;
    // The build fails at once and prints no phase text, so this test opens no gate.
    build.scenario().SetBuildBody("exit 2");
    // The fake gives the wizard a weak-modules script to offer and records its calls for the check
    // at the end.
    build.scenario().root().AddFake(module_test::kWeakModules);
    build.scenario().Run([&](module_test::RunRecord&) {
        const std::unique_ptr<Screen> screen = build.Start();
        screen->Expect("Backup Agent Setup has failed to build the kernel");
        EXPECT_TRUE(Shows(screen->Text(), "/var/lib/dkms/blkshot26/0.10.1/build/make.log"))
            << screen->Text();
        screen->Press({"Enter"});
        screen->Expect("Installing Kernel Modules via Weak-Modules");
        const std::string question = screen->Text();
        EXPECT_TRUE(Shows(question, "via the weak-modules script.")) << question;
        EXPECT_TRUE(Shows(question, "Next >")) << question;
        EXPECT_TRUE(Shows(question, "Cancel")) << question;
        // Tab moves from "Next >" to "Cancel". Refusing the offer must leave the module
        // uninstalled and the script never called.
        screen->Press({"Tab", "Enter"});
        EXPECT_EQ(screen->Answer(), "not installed");
    });
    EXPECT_EQ(build.scenario().FakeCalls(module_test::kWeakModules), module_test::Calls{});
}

// The component screen over features of packages whose texts are "<id> summary" and
// "<id> description", on a machine without "/etc/oratab" (the database agent is not available).
class ComponentSelectionScreenTest : public testing::Test {
protected:
    // The list is taken by value, so the root can be put in front of it: the helper expects the
    // root first and the features after it, each as an id with an optional ":level" or ":base".
    std::vector<std::string> Features(std::vector<std::string> features) const {
        features.insert(features.begin(), root_.path());
        return features;
    }

    test_support::TempDir root_;
};

TEST_F(ComponentSelectionScreenTest, ASingleFeatureStartsCheckedAndBaseFeaturesAreNotShown) {
    const Screen screen("component-selection",
                        Features({"Base:base", "OracleAgentFeature:200", "Other:base"}));
    screen.Expect("Component Selection");
    const std::string text = screen.Text();
    EXPECT_TRUE(Shows(text, "Select the Backup Agent components that you want to install."))
        << text;
    EXPECT_TRUE(Shows(text, "Press F12 to see the detailed description of a component.")) << text;
    // Level 200 and the missing "/etc/oratab" would each leave this feature unchecked among
    // several, as the next test shows. As the single one offered it starts checked all the same.
    EXPECT_TRUE(Shows(text, "[*] OracleAgentFeature summary")) << text;
    EXPECT_FALSE(Shows(text, "Base summary")) << text;
    EXPECT_FALSE(Shows(text, "Other summary")) << text;
    EXPECT_TRUE(Shows(text, "Next >")) << text;
    EXPECT_TRUE(Shows(text, "Cancel")) << text;
    screen.Press({"Tab", "Enter"});
    EXPECT_EQ(screen.Answer(), "next OracleAgentFeature");
}

TEST_F(ComponentSelectionScreenTest, OfSeveralOnlyTheAvailableUpToLevel100StartChecked) {
    // Second is one above the limit of 100 and Fourth is exactly on it. KeepwellAgent has no level
    // and starts checked; OracleAgentFeature has none either but is not available.
    const Screen screen("component-selection", Features({"KeepwellAgent", "Second:101",
                                                         "OracleAgentFeature", "Fourth:100"}));
    screen.Expect("Fourth summary");
    const std::string text = screen.Text();
    EXPECT_TRUE(Shows(text, "[*] KeepwellAgent summary")) << text;
    EXPECT_TRUE(Shows(text, "[ ] Second summary")) << text;
    EXPECT_TRUE(Shows(text, "[ ] OracleAgentFeature summary")) << text;
    EXPECT_TRUE(Shows(text, "[*] Fourth summary")) << text;
    // Checked in another order, added in the list's.
    screen.Press({"Space", "Down", "Down", "Down", "Space", "Up", "Space", "Up", "Space"});
    // The keys clear KeepwellAgent, go three rows down to clear Fourth, then check
    // OracleAgentFeature and Second on the way up. Second is changed last, so its mark is the
    // first to wait for.
    screen.Expect("[*] Second summary");
    screen.Expect("[ ] Fourth summary");
    screen.Press({"Tab", "Enter"});
    EXPECT_EQ(screen.Answer(), "next Second OracleAgentFeature");
}

TEST_F(ComponentSelectionScreenTest, NextWithNothingCheckedAsksForAChoiceAndStays) {
    const Screen screen("component-selection", Features({"KeepwellAgent"}));
    screen.Expect("[*] KeepwellAgent summary");
    screen.Press({"Space"});
    screen.Expect("[ ] KeepwellAgent summary");
    screen.Press({"Tab", "Enter"});
    screen.Expect("Select the components from the list.");
    EXPECT_TRUE(Shows(screen.Text(), "Message")) << screen.Text();
    EXPECT_TRUE(Shows(screen.Text(), "OK")) << screen.Text();
    screen.Press({"Enter"});
    screen.Expect("Component Selection");
    // The focus went back to the button that was pressed.
    screen.Press({"Tab", "Tab", "Space"});
    // From Next the first Tab goes to Cancel and the second wraps round to the list, where Space
    // checks the feature again. Had the focus gone back to the list, two Tabs would have ended on
    // Cancel.
    screen.Expect("[*] KeepwellAgent summary");
    screen.Press({"Tab", "Enter"});
    EXPECT_EQ(screen.Answer(), "next KeepwellAgent");
}

TEST_F(ComponentSelectionScreenTest, F1AndF12ShowTheDescriptionOfTheFocusedFeature) {
    const Screen screen("component-selection",
                        Features({"KeepwellAgent", "Tollivane:200", "Rate%d%s%n"}));
    screen.Expect("Rate%d%s%n summary");
    struct Case {
        Keys keys;
        const char* title;
        const char* description;
    };
    // The cases share one screen and depend on their order: each Down starts from the row where
    // the case before left the focus.
    const Case kCases[] = {
        {{"F12"}, "KeepwellAgent summary", "KeepwellAgent description"},
        {{"Down", "F1"}, "Tollivane summary", "Tollivane description"},
        // The description is shown as it is, never read as a format.
        {{"Down", "F12"}, "Rate%d%s%n summary", "Rate%d%s%n description"},
    };
    for (const Case& c : kCases) {
        screen.Press(c.keys);
        screen.Expect(c.description);
        const std::string text = screen.Text();
        // The summary also stands in the list behind the box. With the frame's corner pieces
        // around it, the text can match only a window title.
        EXPECT_TRUE(Shows(text, std::string("\u2524 ") + c.title + " \u251c")) << text;
        // Closes the description, so that the next keys go to the list again.
        screen.Press({"Enter"});
    }
    // The focus is in the list once the last description is closed: one Tab reaches Next, the
    // second Cancel.
    screen.Press({"Tab", "Tab", "Enter"});
    EXPECT_EQ(screen.Answer(), "cancel");
}

TEST(PrerequisiteWarningsScreenTest, TheWarningBoxShowsTheProblemsWithOk) {
    const test_support::TempDir root;
    const Screen screen("prerequisite-warnings", {"2.6.32-71.el6", root.path()});
    screen.Expect("https://bugs.veltran.example/show_bug.cgi?id=846023");
    const std::string text = screen.Text();
    EXPECT_TRUE(Shows(text, "Warning")) << text;
    EXPECT_TRUE(Shows(text, "The following issues have been detected in the system")) << text;
    EXPECT_TRUE(Shows(text, "OK")) << text;
    screen.Press({"Enter"});
    EXPECT_EQ(screen.Answer(), "");
}

TEST(PrerequisiteWarningsScreenTest, ALongReportScrollsInsideTheScreen) {
    const test_support::TempDir root;
    ASSERT_EQ(mkdir(root.Join("proc").c_str(), 0755), 0);
    std::string partitions = "major minor  #blocks  name\n\n";
    // The names run from sda to sdz for disks 0 to 25, then sdaz, sdbz, sdcz and sddz. Disks are
    // 16 minor numbers apart, so the last one, disk 29, is sddz with minor 464.
    for (int disk = 0; disk < 30; ++disk)
        partitions += "   8 " + std::to_string(disk * 16) + " 1000 sd" +
                      std::string(1, static_cast<char>('a' + disk % 26)) + (disk < 26 ? "" : "z") +
                      "\n";
    root.WriteFile("proc/partitions", partitions);
    const Screen screen("prerequisite-warnings", {"6.1.0-18-amd64", root.path()});
    screen.Expect("sda(8,0)");
    const std::string first = screen.Text();
    EXPECT_TRUE(Shows(first, "\u2524 Warning \u251c")) << first;
    // The whole button with its borders must be on the screen although the report is longer than
    // the window: the text scrolls and the button stays.
    EXPECT_TRUE(Shows(first, "\u2502 OK \u2502")) << first;
    EXPECT_FALSE(Shows(first, "sddz(")) << first;
    screen.Press({"Tab", "PgDn", "PgDn", "PgDn"});
    // Tab gives the focus to the text, and three pages down reach the last disk. Its name and
    // numbers show that the end of the report was not cut off.
    screen.Expect("sddz(8,464)");
    screen.Press({"Tab", "Enter"});
    EXPECT_EQ(screen.Answer(), "");
}

}  // namespace

// Opens one screen of the text UI on the system's newt, for the tests that drive it in a real
// terminal (tests/support/tmux_pane.h):
//   screens_helper RESULT SCREEN [ARGUMENT...]
// binds the system's newt, starts it, runs the screen named SCREEN of the table below with the
// arguments, ends newt and writes the screen's answer to the file RESULT. A screen that shows
// several states draws "step N" at the top left after each and waits for a key before it goes
// on. New screens are added to kScreens.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/common/registry/registry_root_detail.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/driver/component_selection.h"
#include "linux_install/driver/dkms_build_detail.h"
#include "linux_install/driver/final_summary.h"
#include "linux_install/driver/install_status.h"
#include "linux_install/driver/kernel_module.h"
#include "linux_install/driver/library_binding.h"
#include "linux_install/driver/newt_functions.h"
#include "linux_install/driver/newt_variadic.h"
#include "linux_install/driver/prerequisites.h"
#include "linux_install/driver/services/kernel_info_detail.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/driver/upgrade_tool.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer_detail.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/package_list.h"
#include "linux_install/engine/package_set.h"
#include "tests/support/package_texts.h"
#include "tests/support/system_language_seam.h"
#include "tests/support/upgrade_tool_stand_in.h"
#include "tests/support/xml_trees.h"

namespace {

using Arguments = std::vector<std::string>;

constexpr int kAnchorLeft = 1;

// Shows "step N" and waits for a key.
void Step(int number) {
    const std::string text = "step " + std::to_string(number);
    newtDrawRootText(0, 0, text.c_str());
    newtRefresh();
    char key;
    if (read(0, &key, 1) != 1) return;
}

// A file holding `text`, read from its start; closed by the caller.
FILE* FileWith(const std::string& text) {
    FILE* file = tmpfile();
    fputs(text.c_str(), file);
    rewind(file);
    return file;
}

std::string Answer(bool second) { return second ? "second" : "first"; }

std::string MessageBox(const Arguments&) {
    std::string text;
    for (int line = 1; line <= 9; ++line) text += "line " + std::to_string(line) + "\n";
    text.pop_back();
    ShowMessageBox(text.c_str(), "OK");
    return "";
}

std::string ErrorBox(const Arguments& args) {
    ShowErrorBox("%s", args.at(0).c_str());
    return "";
}

std::string ErrorWithDetails(const Arguments& args) {
    ShowErrorWithDetails(args.at(0).c_str(), args.at(1).c_str(), nullptr);
    return "";
}

std::string FileErrorBox(const Arguments& args) {
    FILE* file = FileWith(args.at(0));
    ShowFileErrorBox(file);
    fclose(file);
    return "";
}

// ARGUMENT "second" makes the second button the default.
std::string Question(const Arguments& args) {
    return Answer(AskUser("Question", "Pick a button.", "Enter takes the focused one.", nullptr,
                          "First", "Second", args.at(0) == "second"));
}

std::string StatusPopup(const Arguments&) {
    ShowStatusMessage(50, 5, nullptr, "%s", "Initializing...");
    Step(1);
    CloseStatusMessage();
    Step(2);
    return "";
}

std::string ProgressWindowSteps(const Arguments&) {
    ProgressWindow* window = CreateProgressWindow("Copying", "Copying the files.");
    int step = 0;
    for (const unsigned percent : {30u, 20u, 150u}) {
        SetProgressWindowPercent(window, percent);
        Step(++step);
    }
    DestroyProgressWindow(window);
    return "";
}

// Two packages of 100 and 200 bytes in a transaction of 300.
std::string PackageProgress(const Arguments&) {
    const std::unique_ptr<rpmProgress> progress = CreateRealRpmProgress("Installing", 300);
    progress->SetPercent(0, 0);
    Step(1);
    progress->StartPackage(100, "pkg-a-1.0", "The first package");
    progress->SetPercent(50, 100);
    Step(2);
    progress->StartPackage(200, "pkg-b-2.0", "The second package");
    Step(3);
    progress->SetPercent(50, 0);
    Step(4);
    progress->SetPercent(100, 100);
    Step(5);
    return "";
}

// A transaction of 0 bytes: its overall progress stays at 0.
std::string EmptyTransactionProgress(const Arguments&) {
    const std::unique_ptr<rpmProgress> progress = CreateRealRpmProgress("Installing", 0);
    progress->StartPackage(100, "pkg-a-1.0", "The first package");
    progress->SetPercent(50, 100);
    Step(1);
    return "";
}

// ARGUMENT: the captured output of the package manager.
std::string DependencyConflict(const Arguments& args) {
    FILE* file = FileWith(args.at(0));
    const bool stop = AskDependencyConflict(file);
    fclose(file);
    return stop ? "stop" : "continue";
}

// ARGUMENT: the text; the delete buttons, the focus on the second.
std::string ScrollableQuestion(const Arguments& args) {
    return AskWithScrollableText("Uninstall", args.at(0).c_str(), 0, true) ? "first" : "second";
}

// A form of the caller's own with an entry: the dialog runs it and leaves it to the caller.
std::string FormOfTheCaller(const Arguments&) {
    newtComponent form = newtForm(nullptr, nullptr, 0);
    newtComponent entry = newtEntry(-1, -1, "", 20, nullptr, 0);
    newtGrid grid = newtCreateGrid(1, 1);
    newtGridSetField(grid, 0, 0, NEWT_GRID_COMPONENT, entry, 0, 0, 0, 0, kAnchorLeft, 0);
    const bool second = RunDialogWithSubgrid("Entry", "Type a word.", nullptr, grid, "Next >",
                                             "Cancel", false, entry, form);
    const std::string value = newtEntryGetValue(entry);
    newtFormDestroy(form);
    return Answer(second) + " " + value;
}

std::string CheckboxRow(const Arguments&) {
    newtComponent checkbox = nullptr;
    newtGrid row = CreateCheckboxRow("Clean up all product traces", 40, true, &checkbox);
    newtComponent form = newtForm(nullptr, nullptr, 0);
    RunDialogWithSubgrid("Uninstall", "Remove the product?", nullptr, row, "Next >", "Cancel",
                         false, checkbox, form);
    const char value = newtCheckboxGetValue(checkbox);
    newtFormDestroy(form);
    return std::string("checkbox '") + value + "'";
}

// newt's functions with variable arguments: a message with format arguments, then three
// labels side by side over a bar of three buttons.
std::string VariadicFunctions(const Arguments&) {
    newtWinMessage(const_cast<char*>("Note"), const_cast<char*>("OK"),
                   const_cast<char*>("%s holds %d items"), "The list", 3);
    newtComponent buttons[3] = {};
    newtGrid cells = newtGridHCloseStacked(NEWT_GRID_COMPONENT, newtLabel(-1, -1, "cell-one "),
                                           NEWT_GRID_COMPONENT, newtLabel(-1, -1, "cell-two "),
                                           NEWT_GRID_COMPONENT, newtLabel(-1, -1, "cell-three"),
                                           NEWT_GRID_EMPTY);
    newtGrid bar = newtButtonBar(const_cast<char*>("One"), &buttons[0], const_cast<char*>("Two"),
                                 &buttons[1], const_cast<char*>("Three"), &buttons[2], nullptr);
    newtGrid grid = newtCreateGrid(1, 2);
    newtGridSetField(grid, 0, 0, NEWT_GRID_SUBGRID, cells, 0, 0, 0, 0, 0, 0);
    newtGridSetField(grid, 0, 1, NEWT_GRID_SUBGRID, bar, 0, 1, 0, 0, 0, 0);
    newtComponent form = newtForm(nullptr, nullptr, 0);
    newtGridWrappedWindow(grid, const_cast<char*>("Cells"));
    newtGridAddComponentsToForm(grid, form, 1);
    newtGridFree(grid, 1);
    newtExitStruct exit{};
    newtFormRun(form, &exit);
    const char* const kNames[] = {"One", "Two", "Three"};
    std::string answer = "no button";
    for (int i = 0; i < 3; ++i) {
        if (exit.reason == newtExitStruct::NEWT_EXIT_COMPONENT && exit.u.co == buttons[i])
            answer = kNames[i];
    }
    newtFormDestroy(form);
    newtPopWindow();
    return answer;
}

// ARGUMENTS: the registry's system directory and the log file. Runs the upgrade tool that the
// registry names, then shows step 1; the answer is the code of the run's error.
std::string UpgradeTool(const Arguments& args) {
    if (!test_support::UseUpgradeToolResources()) return "no resources";
    Common::Registry::detail::SetSystemDirectoryForTest(
        Common::U16StringFromUtf8(args.at(0).c_str()));
    FILE* log = fopen(args.at(1).c_str(), "a");
    InstallerLog::SetFile(log);
    const Common::Error result = RunUpgradeTool("zvs");
    Step(1);
    InstallerLog::SetFile(nullptr);
    if (log != nullptr) fclose(log);
    char code[16];
    snprintf(code, sizeof code, "0x%X", result.GetCode());
    return code;
}

// ARGUMENT: the status word in hexadecimal.
std::string FinalSummary(const Arguments& args) {
    InstallStatus = static_cast<uint32_t>(std::stoul(args.at(0), nullptr, 16));
    ShowFinalSummary();
    return "";
}

// The dkms build's clock: the milliseconds that the file of the test holds.
std::string g_clock_file;
uint64_t ClockOfTheTest() {
    uint64_t now = 0;
    std::ifstream(g_clock_file) >> now;
    return now;
}

// ARGUMENTS: the system root that holds "proc/modules", the kernel release, the clock's file.
// Installs the snapshot module "blkshot26" 0.10.1.
std::string KernelModule(const Arguments& args) {
    Engine::detail::SetSystemRootForTesting(args.at(0));
    Driver::detail::SetKernelReleaseForTesting(args.at(1).c_str());
    g_clock_file = args.at(2);
    Driver::detail::SetBuildClockForTesting(ClockOfTheTest);
    InstallStatus &= ~InstallStatusBit::kSnapshotModuleBuilt;
    const bool installed = InstallKernelModule("blkshot26", "0.10.1");
    const bool built = (InstallStatus & InstallStatusBit::kSnapshotModuleBuilt) != 0;
    return std::string(installed ? "installed" : "not installed") + (built ? ", built" : "");
}

// ARGUMENTS: the system root, then one feature each, "<id>[:<level>][:base]", of packages whose
// texts are "<id> summary" and "<id> description". Answers "cancel", or "next" and the packages
// the transaction received.
std::string ComponentSelection(const Arguments& args) {
    Engine::detail::SetSystemRootForTesting(args.at(0));
    PackageList packages(true);
    std::string description = "<msidb>";
    for (size_t i = 1; i < args.size(); ++i) {
        std::istringstream fields(args[i]);
        std::string id;
        std::getline(fields, id, ':');
        std::string level = "100";
        std::string base = "0";
        for (std::string field; std::getline(fields, field, ':');) {
            if (field == "base")
                base = "1";
            else
                level = field;
        }
        packages.Append(new test_support::TextPackage(id));
        description += "<feature_def name=\"" + id + "\" level=\"" + level + "\" basefeature=\"" +
                       base + "\"/>";
    }
    description += "</msidb>";
    const test_support::LoadResult loaded = test_support::LoadXmlText(description);
    if (!loaded.ok) return "bad feature list";
    PackageSetManager features(packages);
    features.Load(*loaded.root);
    InstallTransaction transaction(nullptr, nullptr, false);
    const InstallMode mode(ProductInfo{QB_NONE, 0, 0, 0}, GetThisProductInfo(), {}, false);
    if (SelectComponentsScreen(ComponentSelectionContext{features, transaction, mode}))
        return "cancel";
    std::string answer = "next";
    for (Package* package : transaction.GetPackages())
        answer += " " + test_support::Utf8Of(package->GetName());
    return answer;
}

// ARGUMENTS: the kernel release and the system root.
std::string PrerequisiteWarnings(const Arguments& args) {
    Driver::detail::SetKernelReleaseForTesting(args.at(0).c_str());
    Engine::detail::SetSystemRootForTesting(args.at(1));
    ShowPrerequisiteWarnings();
    return "";
}

struct Screen {
    const char* name;
    std::string (*run)(const Arguments& args);
};

const Screen kScreens[] = {
    {"message-box", MessageBox},
    {"error-box", ErrorBox},
    {"error-with-details", ErrorWithDetails},
    {"file-error-box", FileErrorBox},
    {"question", Question},
    {"status-popup", StatusPopup},
    {"progress-window", ProgressWindowSteps},
    {"package-progress", PackageProgress},
    {"empty-transaction-progress", EmptyTransactionProgress},
    {"dependency-conflict", DependencyConflict},
    {"scrollable-question", ScrollableQuestion},
    {"form-of-the-caller", FormOfTheCaller},
    {"checkbox-row", CheckboxRow},
    {"variadic-functions", VariadicFunctions},
    {"upgrade-tool", UpgradeTool},
    {"final-summary", FinalSummary},
    {"component-selection", ComponentSelection},
    {"prerequisite-warnings", PrerequisiteWarnings},
    {"kernel-module", KernelModule},
};

}  // namespace

// newt does not free what it allocates when it first loads its bidirectional text support; the
// sanitizer builds must not count that against the program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libnewt.so\n"; }

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s RESULT SCREEN [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const Screen* screen = nullptr;
    for (const Screen& candidate : kScreens) {
        if (candidate.name == std::string(argv[2])) screen = &candidate;
    }
    if (screen == nullptr) {
        fprintf(stderr, "unknown screen %s\n", argv[2]);
        return 2;
    }
    setlocale(LC_ALL, "");
    Binding::LoadNewtLibraries(Binding::kNewtSystemNames, "/nonexistent/libnewt.so",
                               "/nonexistent/libslang.so", true);
    newtInit();
    newtCls();
    TextUiActive = 1;
    const std::string answer = screen->run(Arguments(argv + 3, argv + argc));
    newtFinished();
    FILE* result = fopen(argv[1], "w");
    if (result == nullptr) return 3;
    fputs(answer.c_str(), result);
    return fclose(result) == 0 ? 0 : 3;
}

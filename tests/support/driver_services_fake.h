// The installer driver as the tests of the engine and the registration see it: the driver
// services that wait for the driver are answered here with what each test chooses, and every
// call is recorded. The services that need nothing of the driver are the real ones
// (linux_install/driver/services); this fake keeps their state test-controlled as well.
//
// The fake is split by area, each in a library of its own, so that a test program links only the
// areas that the driver has not built yet (driver_services_fake itself holds the state below and
// the scope). What each area stands for, and how the fake answers:
// - driver_fake_text_ui (driver_fake_text_ui.cpp): AskUser, RunDialogWithSubgrid: the wizard's
//   two-button questions. The next scripted answer (true = second button), else the call's
//   default. ShowErrorBox, ShowErrorWithDetails, ShowMessageBox, ShowFileErrorBox: the message
//   boxes. Recorded with their texts. CreateStatusRpmProgress, CreateProgressWindow and its
//   percent and destroy calls: progress displays of package transactions and of the
//   registration. Recording progress objects. newtGetScreenSize, GetScreenColumns,
//   GetScreenRows: the screen size (80 x 24 unless set). CreateNextCancelButtons,
//   CreateScrollableTextbox and the newt forwarders: the text UI's building blocks. Recorded by
//   name; they hand out distinct dummy handles, newtFormRun the next scripted exit,
//   newtEntryGetValue the next scripted entry text.
// - driver_fake_system_facts (driver_fake_system_facts.cpp): DistroFlags, GetDistroName: the
//   distribution detected from "def_config". Chosen flags and name (none by default).
//   GetGlibcVersion, FindLibraryWithLdd: the C library's version and ldd's answers. Chosen.
//   DetectInstalledProduct, IsFeatureAvailable: the installed product and the feature rules of
//   the install mode. Chosen (nothing installed, every feature available by default).
// - driver_fake_installed_dirs (driver_fake_installed_dirs.cpp): FindInstalledUninstallDir: the
//   maker's installed products. Chosen (no directories by default).
// - driver_fake_registry (driver_fake_registry.cpp): RegistryEntry (built from and written back
//   to "reg-value" elements as the driver does; Apply is recorded, or fails with a chosen error),
//   CreateRegistryCleanser and its deletion step: the registry entries of features and their
//   cleanup. Recorded. GetProxyOptions: the proxy of the command line. A record the test owns,
//   or none.
// Option values and TextUiActive are the real variables: tests assign them and FakeDriverScope
// restores them.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/common/error.h"
#include "linux_install/driver/registration_services.h"

namespace test_support {

struct DialogCall {
    std::string kind;  // "AskUser", "RunDialogWithSubgrid", "ShowErrorBox", ...
    std::string title;
    std::string text;
    std::string text2;  // the details of ShowErrorWithDetails
    std::string button1;
    std::string button2;
    bool default_second = false;
};

// One call of a recording progress object or window, as text: "start <size> <name> <summary>",
// "percent <done> <total>", "destroy", or for windows "window <title> <text>", "window <n>".
struct ProgressRecord {
    std::string owner;  // the title the progress was made with
    std::string event;
};

struct FakeDriver {
    // Scripted answers of the two-button questions, taken in order.
    std::deque<bool> answers;
    std::vector<DialogCall> dialogs;

    std::vector<std::string> status_progress_titles;
    std::vector<ProgressRecord> progress;

    int screen_columns = 80;
    int screen_rows = 24;
    std::vector<std::string> newt_calls;
    std::deque<newtExitStruct> form_exits;
    // What newtEntryGetValue returns, taken in order ("" once they are used up), and the initial
    // value of each entry made.
    std::deque<std::string> entry_values;
    std::vector<std::string> entry_initial_values;

    uint32_t distro_flags = 0;
    std::string distro_name;  // empty: no distribution detected
    std::string glibc_version;
    std::map<std::string, std::string> ldd_paths;  // library name -> resolved path

    ProductInfo installed_product{QB_NONE, 0, 0, 0};
    std::vector<std::string> detected_paths;
    std::set<std::string> unavailable_features;
    std::vector<std::string> installed_uninstall_dirs;

    std::vector<RegistryEntry> applied_entries;
    Common::Error apply_error;  // thrown by Apply when failed
    Common::Error cleanser_create_error;
    Common::Error cleanser_delete_error;
    std::u16string cleanser_product_dir;
    std::vector<std::u16string> cleanser_installed_dirs;
    int cleanser_deletions = 0;

    const HttpProxySettings* proxy = nullptr;
};

// The process-wide fake.
FakeDriver& Fake();

// Starts a test with a fresh fake, the option variables at their defaults, TextUiActive 0,
// OAuth2Allowed 1, the real services' and the engine's seams cleared, the program's own resource
// archive and the installer log without a file at level 2; restores the same when it goes.
class FakeDriverScope {
public:
    FakeDriverScope();
    ~FakeDriverScope();
    FakeDriverScope(const FakeDriverScope&) = delete;
    FakeDriverScope& operator=(const FakeDriverScope&) = delete;
};

// The text, or "" for null.
std::string FakeText(const char* text);

// Makes the zip archive in `bytes` (BuildZip) the program's resource archive for the rest of
// the test process. False when it is not a readable archive.
bool UseResourceArchive(const std::string& bytes);

}  // namespace test_support

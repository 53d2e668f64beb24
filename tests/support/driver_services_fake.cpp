#include "tests/support/driver_services_fake.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/common/resource/resource_archive_detail.h"
#include "core/common/safe_assert.h"
#include "core/file/zipfile.h"
#include "core/xml/xml_tag.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/driver/services/kernel_info_detail.h"
#include "linux_install/driver/services/product_dirs_detail.h"
#include "linux_install/driver/services/temp_resources_detail.h"
#include "linux_install/engine/install_conditions_detail.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/name_dependency_detail.h"
#include "linux_install/engine/temp_file.h"
#include "tests/support/memory_zip.h"

namespace test_support {

namespace {

std::string Text(const char* text) { return text != nullptr ? text : ""; }

std::string Narrow(const std::u16string& text) { return Common::MakeUtf8String(text.c_str()); }

bool NextAnswer(bool default_second) {
    FakeDriver& fake = Fake();
    if (fake.answers.empty()) return default_second;
    const bool answer = fake.answers.front();
    fake.answers.pop_front();
    return answer;
}

// Distinct non-null handles that nothing dereferences.
template <typename Handle>
Handle NextHandle() {
    static uintptr_t next = 0x1000;
    next += 16;
    return reinterpret_cast<Handle>(next);
}

void NewtCall(const char* name) { Fake().newt_calls.push_back(name); }

class RecordingRpmProgress : public rpmProgress {
public:
    explicit RecordingRpmProgress(const char* title) : title_(Text(title)) {}
    ~RecordingRpmProgress() override { Record("destroy"); }

    void StartPackage(uint64_t size, const char* name, const char* summary) override {
        Record("start " + std::to_string(size) + " " + Text(name) + " " + Text(summary));
    }
    void SetPercent(uint64_t done, uint64_t total) override {
        Record("percent " + std::to_string(done) + " " + std::to_string(total));
    }

private:
    void Record(const std::string& event) { Fake().progress.push_back({title_, event}); }

    std::string title_;
};

class RecordingCleanser : public RegistryCleanser {
public:
    Common::Error DeleteUnusedRegistryEntries() override {
        ++Fake().cleanser_deletions;
        return Fake().cleanser_delete_error;
    }
};

constexpr uint32_t kRegistryEntryError = 0x620001;

[[noreturn]] void ThrowEntryError(const std::string& text) {
    throw Common::Error(kRegistryEntryError, text.c_str(),
                        COMMON_ERROR_SITE("registry_entry", "RegistryEntry", 1));
}

}  // namespace

FakeDriver& Fake() {
    static FakeDriver fake;
    return fake;
}

namespace {

void ResetDriver() {
    Fake() = FakeDriver();
    TextUiActive = 0;
    OAuth2Allowed = 1;
    Options::packagesBundle = nullptr;
    Options::uninstall = 0;
    Options::debug = 0;
    Options::remoteInstall = 0;
    Options::skipPrereqCheck = 0;
    Options::tmpDir = nullptr;
    Options::nimbrel = nullptr;
    Options::login = nullptr;
    Options::password = nullptr;
    Options::token = nullptr;
    Options::qmsAddress = nullptr;
    Options::qmsLogin = nullptr;
    Options::qmsPassword = nullptr;
    Options::qdm = 0;
    Options::httpProxyHost = nullptr;
    Options::httpProxyPort = 0;
    Options::httpProxyLogin = nullptr;
    Options::httpProxyPassword = nullptr;
    Driver::detail::SetKernelReleaseForTesting(nullptr);
    Engine::detail::ForgetGlibcVersionForTesting();
    Engine::detail::SetShellVersionCommandForTesting(nullptr);
    Driver::detail::SetTempResourcesParentForTesting(nullptr);
    Driver::detail::SetBaseDirectoryForTesting(nullptr);
    Common::detail::SetResourceDirForTesting(nullptr);
    InstallerLog::SetFile(nullptr);
    InstallerLog::SetLevel(InstallerLog::kInfo);
}

}  // namespace

FakeDriverScope::FakeDriverScope() { ResetDriver(); }

FakeDriverScope::~FakeDriverScope() { ResetDriver(); }

bool UseResourceArchive(const std::string& bytes) {
    si_dir* archive = OpenZipFile(MemoryFileWith(bytes));
    if (archive == nullptr) return false;
    Common::detail::SetResourceDirForTesting(archive);
    return true;
}

}  // namespace test_support

using test_support::Fake;
using test_support::NextAnswer;
using test_support::Text;

// --- The engine's services ----------------------------------------------------------------------

bool AskUser(const char* title, const char* text, const char* text2, newtComponent,
             const char* button1, const char* button2, bool default_second) {
    Fake().dialogs.push_back({"AskUser", Text(title), Text(text), Text(text2), Text(button1),
                              Text(button2), default_second});
    return NextAnswer(default_second);
}

std::unique_ptr<rpmProgress> CreateStatusRpmProgress(const char* title) {
    Fake().status_progress_titles.push_back(Text(title));
    return std::make_unique<test_support::RecordingRpmProgress>(title);
}

void newtGetScreenSize(int* columns, int* rows) {
    if (columns != nullptr) *columns = Fake().screen_columns;
    if (rows != nullptr) *rows = Fake().screen_rows;
}

bool DistroFlags(uint32_t bits) { return (Fake().distro_flags & bits) != 0; }

const char* GetDistroName() {
    return Fake().distro_name.empty() ? nullptr : Fake().distro_name.c_str();
}

std::string GetGlibcVersion() { return Fake().glibc_version; }

std::string FindLibraryWithLdd(const char* library, const char*) {
    const auto found = Fake().ldd_paths.find(Text(library));
    return found != Fake().ldd_paths.end() ? found->second : std::string();
}

ProductInfo DetectInstalledProduct(const std::string& uninstaller_path) {
    Fake().detected_paths.push_back(uninstaller_path);
    return Fake().installed_product;
}

bool IsFeatureAvailable(const std::string& feature_id, const InstallMode&) {
    return Fake().unavailable_features.count(feature_id) == 0;
}

void FindInstalledUninstallDir(std::vector<std::string>& directories) {
    for (const std::string& dir : Fake().installed_uninstall_dirs) directories.push_back(dir);
}

RegistryEntry::RegistryEntry(const Common::XmlTag& element) {
    std::u16string RegistryEntry::*const kFields[] = {
        &RegistryEntry::root,  &RegistryEntry::key,       &RegistryEntry::name,
        &RegistryEntry::value, &RegistryEntry::overwrite, &RegistryEntry::type};
    const char* const kNames[] = {"root", "key", "name", "value", "overwrite", "type"};
    for (const Common::XmlTag* child : element.Children) {
        size_t field = 0;
        while (field < 6 && child->Name != kNames[field]) ++field;
        if (field == 6) test_support::ThrowEntryError("Unknown tag name: " + child->Name);
        this->*kFields[field] = child->Text.empty() ? std::u16string() : child->Text[0];
        if (field == 0 && root != u"LOCAL_MACHINE" && root != u"CURRENT_USER")
            test_support::ThrowEntryError("Unknown root value: " + test_support::Narrow(root));
    }
    if (root.empty() || key.empty())
        Common::SafeAssert("!root.empty() && !key.empty()", "registry_entry", 1);
}

void RegistryEntry::Apply() const {
    if (Fake().apply_error.Failed()) throw Fake().apply_error;
    Fake().applied_entries.push_back(*this);
}

std::unique_ptr<Common::XmlTag> RegistryEntry::ToXml() const {
    auto element = std::make_unique<Common::XmlTag>("reg-value");
    const std::pair<const char*, const std::u16string*> kChildren[] = {
        {"root", &root},           {"key", &key},  {"name", &name}, {"value", &value},
        {"overwrite", &overwrite}, {"type", &type}};
    for (const auto& [child_name, text] : kChildren) {
        auto* child = new Common::XmlTag(child_name);
        child->Text[0] = *text;
        element->InsertChildAtText(element->Text.end(), child);
    }
    return element;
}

void AddRegistryEntryFromXml(RegistryEntryList& list, const Common::XmlTag& element) {
    list.push_back(std::make_unique<RegistryEntry>(element));
}

void AddRegistryEntryCopy(RegistryEntryList& list, const RegistryEntry& entry) {
    list.push_back(std::make_unique<RegistryEntry>(entry));
}

Common::Error CreateRegistryCleanser(std::unique_ptr<RegistryCleanser>& cleanser,
                                     const std::u16string& product_dir,
                                     const std::vector<std::u16string>& installed_dirs) {
    Fake().cleanser_product_dir = product_dir;
    Fake().cleanser_installed_dirs = installed_dirs;
    if (Fake().cleanser_create_error.Failed()) return Fake().cleanser_create_error;
    cleanser = std::make_unique<test_support::RecordingCleanser>();
    return Common::Error();
}

// --- The registration's services ----------------------------------------------------------------

const HttpProxySettings* GetProxyOptions() { return Fake().proxy; }

void ShowErrorBox(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Fake().dialogs.push_back({"ShowErrorBox", "Error", text, "", "", "", false});
}

void ShowErrorWithDetails(const char* text, const char* details, const char* button) {
    Fake().dialogs.push_back(
        {"ShowErrorWithDetails", "Error", Text(text), Text(details), Text(button), "", false});
}

void ShowMessageBox(const char* text, const char* button) {
    Fake().dialogs.push_back(
        {"ShowMessageBox", "Message", Text(text), "", Text(button), "", false});
}

void ShowFileErrorBox(FILE* file) {
    Fake().dialogs.push_back(
        {"ShowFileErrorBox", "Error", file ? ReadFileTrimmed(file) : "", "", "", "", false});
}

bool RunDialogWithSubgrid(const char* title, const char* text, const char* text2, newtGrid,
                          const char* button1, const char* button2, bool default_second,
                          newtComponent, newtComponent) {
    Fake().dialogs.push_back({"RunDialogWithSubgrid", Text(title), Text(text), Text(text2),
                              Text(button1), Text(button2), default_second});
    return NextAnswer(default_second);
}

newtGrid CreateNextCancelButtons(newtComponent* next, newtComponent* cancel, const char*,
                                 const char*) {
    test_support::NewtCall("CreateNextCancelButtons");
    if (next != nullptr) *next = test_support::NextHandle<newtComponent>();
    if (cancel != nullptr) *cancel = test_support::NextHandle<newtComponent>();
    return test_support::NextHandle<newtGrid>();
}

newtComponent CreateScrollableTextbox(const char*, int, int, int, int) {
    test_support::NewtCall("CreateScrollableTextbox");
    return test_support::NextHandle<newtComponent>();
}

struct ProgressWindow {
    std::string title;
};

ProgressWindow* CreateProgressWindow(const char* title, const char* text) {
    Fake().progress.push_back({Text(title), "window " + Text(title) + " " + Text(text)});
    return new ProgressWindow{Text(title)};
}

void SetProgressWindowPercent(ProgressWindow* window, unsigned percent) {
    if (window != nullptr)
        Fake().progress.push_back({window->title, "window " + std::to_string(percent)});
}

void DestroyProgressWindow(ProgressWindow* window) {
    if (window == nullptr) return;
    Fake().progress.push_back({window->title, "destroy"});
    delete window;
}

int GetScreenColumns() { return Fake().screen_columns; }
int GetScreenRows() { return Fake().screen_rows; }

newtComponent newtForm(newtComponent, void*, int) {
    test_support::NewtCall("newtForm");
    return test_support::NextHandle<newtComponent>();
}

void newtFormRun(newtComponent, newtExitStruct* exit) {
    test_support::NewtCall("newtFormRun");
    if (exit == nullptr) return;
    if (Fake().form_exits.empty()) {
        exit->reason = newtExitStruct::NEWT_EXIT_ERROR;
        return;
    }
    *exit = Fake().form_exits.front();
    Fake().form_exits.pop_front();
}

void newtFormWatchFd(newtComponent, int, int) { test_support::NewtCall("newtFormWatchFd"); }
void newtFormSetTimer(newtComponent, int) { test_support::NewtCall("newtFormSetTimer"); }
void newtFormSetCurrent(newtComponent, newtComponent) {
    test_support::NewtCall("newtFormSetCurrent");
}
void newtFormDestroy(newtComponent) { test_support::NewtCall("newtFormDestroy"); }

newtComponent newtButton(int, int, const char*) {
    test_support::NewtCall("newtButton");
    return test_support::NextHandle<newtComponent>();
}

newtComponent newtEntry(int, int, const char* initial_value, int, const char** result, int) {
    test_support::NewtCall("newtEntry");
    Fake().entry_initial_values.push_back(Text(initial_value));
    if (result != nullptr) *result = initial_value;
    return test_support::NextHandle<newtComponent>();
}

char* newtEntryGetValue(newtComponent) {
    test_support::NewtCall("newtEntryGetValue");
    static std::string value;
    value.clear();
    if (!Fake().entry_values.empty()) {
        value = Fake().entry_values.front();
        Fake().entry_values.pop_front();
    }
    return value.data();
}

newtComponent newtTextboxReflowed(int, int, char*, int, int, int, int) {
    test_support::NewtCall("newtTextboxReflowed");
    return test_support::NextHandle<newtComponent>();
}

void newtTextboxSetText(newtComponent, const char*) {
    test_support::NewtCall("newtTextboxSetText");
}

// The text unchanged, one line per line of it; the caller frees it, as newt's.
char* newtReflowText(char* text, int width, int, int, int* actual_width, int* actual_height) {
    test_support::NewtCall("newtReflowText");
    if (actual_width != nullptr) *actual_width = width;
    if (actual_height != nullptr) {
        *actual_height = 1;
        for (const char* p = text; *p != 0; ++p) *actual_height += *p == '\n';
    }
    return strdup(text);
}

newtGrid newtCreateGrid(int, int) {
    test_support::NewtCall("newtCreateGrid");
    return test_support::NextHandle<newtGrid>();
}

void newtGridSetField(newtGrid, int, int, newtGridElement, void*, int, int, int, int, int, int) {
    test_support::NewtCall("newtGridSetField");
}

void newtGridAddComponentsToForm(newtGrid, newtComponent, int) {
    test_support::NewtCall("newtGridAddComponentsToForm");
}

void newtGridWrappedWindow(newtGrid, char*) { test_support::NewtCall("newtGridWrappedWindow"); }
void newtGridFree(newtGrid, int) { test_support::NewtCall("newtGridFree"); }
void newtPopWindow() { test_support::NewtCall("newtPopWindow"); }
void newtRefresh() { test_support::NewtCall("newtRefresh"); }

/*
 * Builds the state of one install or uninstall run and keeps it in a single process-wide object.
 * The constructor does the loading, so a failed rpm check or an unreadable XML file leaves by
 * exception and no half-loaded object is handed out. Load fills the members in dependency order,
 * since the product texts decide the uninstall directory, from which the record and the installed
 * version are then read. For an install, SelectComponents collects features and
 * AddSelectedFeatures, called after it, passes them to the transaction; for an uninstall, the
 * record fills the transaction during loading.
 */
#include "linux_install/engine/installer.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "core/common/resource/resource_file.h"
#include "core/common/resource/si_file_wrapper.h"
#include "core/common/resource/string_resource.h"
#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir.h"
#include "core/file/zipfile.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/engine/command_output.h"
#include "linux_install/engine/console_message.h"
#include "linux_install/engine/install_method.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer_detail.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/method_commands.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/package_manager.h"
#include "linux_install/engine/package_set.h"
#include "linux_install/engine/system_paths.h"
#include "linux_install/engine/uninstall_xml.h"
#include "linux_install/engine/xml_document.h"

namespace {

constexpr char kSource[] = "linux_install/engine/installer";

constexpr uint32_t kMessageTitle = 2943;
constexpr uint32_t kContinueButton = 231;
constexpr uint32_t kSkipButton = 270;
constexpr uint32_t kRpmDatabaseCorrupted = 3881;
constexpr uint32_t kCannotRemoveDatabase = 3882;
constexpr uint32_t kInstallRpm = 3884;
constexpr uint32_t kDeleteDatabaseQuestion = 3971;

// As much of rpm's complaint as the question shows.
constexpr size_t kShownOutput = 313;

// Returns the pointer itself by reference, so that Instance can replace the object and the test
// seam can destroy it.
std::unique_ptr<Installer>& Current() {
    static std::unique_ptr<Installer> installer;
    return installer;
}

[[noreturn]] void ThrowFatal(uint32_t message) {
    FatalError error;
    error.FormatMessage(message);
    throw error;
}

void LoadBundle(PackageManager& manager) {
    if (Options::packagesBundle == nullptr) return;
    const std::unique_ptr<rio_dir> current(OpenCurrentDir());
    ri_file* bundle =
        current->OpenI(Common::FileNameFromSystem(Options::packagesBundle).c_str(), true);
    if (bundle == nullptr) return;
    const std::unique_ptr<si_dir> archive(OpenZipFile(bundle));
    if (archive) manager.LoadRpmEntries(*archive);
}

// The old private database keeps a dated name beside it: it may be the only copy of one that
// the rpm method would still migrate.
void MoveRpmDatabaseAside() {
    const std::string database = SystemPath("/root/.rpmdb");
    struct stat status;
    // lstat does not follow a symbolic link, so a link at this path counts as existing, and the
    // rename below moves the link and not its target.
    if (lstat(database.c_str(), &status) != 0) ThrowFatal(kCannotRemoveDatabase);
    char stamp[32];
    const time_t now = time(nullptr);
    struct tm local;
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", localtime_r(&now, &local));
    std::string moved = database + ".moved-" + stamp;
    // rename can silently replace an existing target, so a free name is looked for first: a second
    // move within the same second gets the suffix "-1", a third "-2".
    for (int i = 1; lstat(moved.c_str(), &status) == 0; ++i)
        moved = database + ".moved-" + stamp + "-" + std::to_string(i);
    if (rename(database.c_str(), moved.c_str()) != 0) ThrowFatal(kCannotRemoveDatabase);
    InstallerLog::Info("The RPM database %s was moved to %s.", database.c_str(), moved.c_str());
}

}  // namespace

Installer& Installer::Instance(bool uninstall) {
    std::unique_ptr<Installer>& current = Current();
    if (!current || current->uninstall_ != uninstall) {
        // The new object is complete before the old one is released, and a throw here skips the
        // assignment. The assignment destroys the old object, so references kept from a call with
        // the other flag dangle.
        auto built = std::make_unique<Installer>(uninstall);
        current = std::move(built);
    }
    return *current;
}

Installer::Installer(bool uninstall) : uninstall_(uninstall) { Load(); }

// Defined here because the header only forward-declares types that the unique_ptr members own, and
// destroying them needs the full definitions.
Installer::~Installer() = default;

void Installer::Load() {
    package_manager_ = std::make_shared<PackageManager>();
    LoadBundle(*package_manager_);
    package_sets_ = std::make_unique<PackageSetManager>(package_manager_->GetPackages());
    CheckRpm();
    // Comes before the install method is created, so that a database that has to go is already out
    // of its place by then.
    if (DistroFlags(LV_DEEP_RPMDB_CHECK)) CheckRpmDatabase();
    install_method_ = CreateInstallMethodRPM();

    const std::unique_ptr<si_file> description(Common::OpenResourceFile("install.xml"));
    if (!description) ThrowInternalError(kSource, __LINE__, "Cannot read install.xml");
    int32_t line = 0;
    int32_t column = 0;
    const XmlDocument document = ReadXmlDocument(*description, &line, &column);
    if (!document)
        ThrowInternalError(kSource, __LINE__,
                           "Cannot read package sets data: error in line %i, column %i", line,
                           column);
    // Must precede both the loading of the record and the detection of the installed product: they
    // go through GetUninstallDir, which is derived from these texts.
    ReadProductInfo(*document);
    pdb_installer_ = product_info_.count(kProductPdbInstaller) != 0;
    transaction_ =
        std::make_unique<InstallTransaction>(package_manager_, install_method_, uninstall_);
    // An uninstall works from the record alone, so the features of the description stay unloaded.
    if (uninstall_)
        LoadUninstallRecord();
    else
        package_sets_->Load(*document);

    const ProductInfo self = GetThisProductInfo();
    InstallerLog::Info("This installer product version: %s", ProductInfoToString(self).c_str());
    const ProductInfo installed =
        DetectInstalledProduct(Common::FileNameToSystem(GetUninstallDir().c_str()) + "/uninstall");
    InstallerLog::Info("Already installed product version: %s",
                       ProductInfoToString(installed).c_str());
    std::set<std::string> installed_packages;
    // When no product is detected the records are not searched, and the install mode gets an empty
    // set.
    if (installed.kind != QB_NONE) installed_packages = FindInstalledPackages();
    install_mode_ = std::make_unique<InstallMode>(installed, self, std::move(installed_packages),
                                                  Options::remoteInstall != 0);
}

void Installer::CheckRpm() {
    if (RunCommandAndWait("rpm --version") != 0) ThrowFatal(kInstallRpm);
}

void Installer::CheckRpmDatabase() {
    NoteCommand("rpm -aq 2>&1");
    int status = 0;
    // The redirection brings rpm's error text into the captured output, where the mismatch marker
    // is looked for. That search comes before the cut, so a marker beyond the first 313 bytes
    // still counts.
    std::string output = ReadCommandOutput("rpm -aq 2>&1", &status);
    if (status == 0) return;
    if (output.find("DB_VERSION_MISMATCH") == std::string::npos) ThrowFatal(kRpmDatabaseCorrupted);
    if (output.size() > kShownOutput) output = output.substr(0, kShownOutput) + " . . . ";
    // A true answer keeps the database where it is and the run goes on. Without the text interface
    // nobody is asked and the database is moved.
    if (TextUiActive &&
        AskUser(ConsoleMessage(kMessageTitle), output.c_str(),
                ConsoleMessage(kDeleteDatabaseQuestion), nullptr, ConsoleMessage(kContinueButton),
                ConsoleMessage(kSkipButton), false))
        return;
    MoveRpmDatabaseAside();
}

void Installer::LoadUninstallRecord() {
    const std::unique_ptr<rio_file> file = OpenUninstallXml(GetUninstallDir());
    // A missing record is no error: the transaction simply stays empty.
    if (!file) return;
    int32_t line = 0;
    int32_t column = 0;
    const XmlDocument record = ReadXmlDocument(*file, &line, &column);
    if (!record)
        ThrowInternalError(kSource, __LINE__,
                           "Cannot read uninstall.xml: error in line %i, column %i", line, column);
    // The descriptions must be in the pool first: the transaction looks its packages up there by
    // name, and a name the pool lacks would be dropped without a message.
    package_manager_->LoadDescriptions(*record);
    transaction_->LoadFromXml(*record);
}

std::set<std::string> Installer::FindInstalledPackages() const {
    std::vector<std::string> directories;
    FindInstalledUninstallDir(directories);
    std::set<std::string> names;
    for (const std::string& directory : directories) {
        const std::unique_ptr<rio_file> file =
            OpenUninstallXml(Common::FileNameFromSystem(directory.c_str()));
        if (!file) continue;
        const XmlDocument record = ReadXmlDocument(*file);
        // A record that cannot be parsed costs only its own names, whereas LoadUninstallRecord
        // ends the run in that case.
        if (!record) {
            InstallerLog::Warning("GetInstalledPackagesList: failed to parse uninstall.xml in %s.",
                                  directory.c_str());
            continue;
        }
        // A pool of its own for each record keeps these packages out of the one the transaction
        // resolves against; the set then merges names that several records share.
        PackageManager recorded;
        recorded.LoadDescriptions(*record);
        for (Package* package : recorded.GetPackages())
            names.insert(Common::MakeUtf8String(ToUtf16(package->GetName()).c_str()));
    }
    std::string listed;
    for (const std::string& name : names) listed += name + " ";
    InstallerLog::Info("Already installed packages: <%s>", listed.c_str());
    return names;
}

void Installer::ReadProductInfo(const Common::XmlTag& root) {
    ::ReadProductInfo(root, product_info_);
}

std::u16string Installer::GetUninstallDir() const {
    return Common::FileNameFromSystem(SystemPath("").c_str()) +
           ::GetUninstallDir(Common::FindStringResource("brand_name"), product_info_);
}

// For "a,b" the first pass takes "a" and moves start to 2; the second finds no comma, takes "b"
// and returns. Empty pieces are not skipped: "a," also looks up an empty id.
void Installer::SelectComponents(const std::string& ids) {
    size_t start = 0;
    while (true) {
        const size_t end = ids.find(',', start);
        const std::string id = ids.substr(start, end == std::string::npos ? end : end - start);
        PackageSet* feature = package_sets_->Find(id);
        if (feature == nullptr) {
            FatalError error;
            error.Format("Unknown component id specified: %s", id.c_str());
            throw error;
        }
        selected_.push_back(feature);
        if (end == std::string::npos) return;
        start = end + 1;
    }
}

// One base feature plus one ordinary feature gives a count of 1, and both are added without asking
// the install mode. With two ordinary features, or base features alone, each one has to pass
// IsFeatureAvailable. An ordinary feature selected twice counts as two.
void Installer::AddSelectedFeatures() {
    size_t ordinary = 0;
    for (const PackageSet* feature : selected_)
        if (!feature->IsBaseFeature()) ++ordinary;
    for (PackageSet* feature : selected_) {
        if (ordinary == 1 || IsFeatureAvailable(feature->GetId(), *install_mode_))
            transaction_->AddPackageSet(*feature);
    }
}

void Installer::UpdateUninstallXml() { ::UpdateUninstallXml(*transaction_, GetUninstallDir()); }

namespace Engine::detail {

void ResetInstallerForTesting() { Current().reset(); }

}  // namespace Engine::detail

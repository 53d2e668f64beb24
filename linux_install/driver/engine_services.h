// Services of the installer driver that the installation engine calls back into: the driver's
// state and options, its questions and progress displays, facts about the machine and the
// installed product, the registry entries of features and the extraction of data files.
//
// The driver defines them; the engine only declares its need here, so that it builds and is
// tested on its own (the tests supply the services the driver has not built with behaviour each
// test chooses). The registration's services are in registration_services.h, which includes
// this header; this header never includes that one.
#pragma once

#include <unicode/uversion.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/common/error.h"
#include "linux_install/driver/newt_functions.h"

U_NAMESPACE_BEGIN
class UnicodeString;
U_NAMESPACE_END

namespace Common {
class XmlTag;
}
class Installer;

// --- Driver state and options -----------------------------------------------------------------

// Set by main once the text UI library is initialised; 0 in unattended runs. Every dialog and
// progress display prints to the console or takes its default answer while it is 0.
extern int TextUiActive;

// One process-wide variable per command-line option, filled by one parse: null or 0 when the
// option is absent.
namespace Options {
extern const char* packagesBundle;  // --packages-bundle: the package container's path
extern int uninstall;               // --uninstall, -u
extern int debug;                   // --debug: the installer log's level becomes 3
extern int remoteInstall;           // --remote-install
// --skip-prereq-check; main also sets it when a prebuilt snapshot module fits the running
// kernel, so that build prerequisites are skipped.
extern int skipPrereqCheck;
extern const char* tmpDir;  // --tmp-dir
}  // namespace Options

// "<temporary directory>/<name>", the temporary directory being --tmp-dir or "/var/tmp".
std::string MakeTempFilePath(const char* name);

// --- Questions and progress -------------------------------------------------------------------

// A question with two buttons: true when the second was chosen. Unattended it returns
// `default_second` without asking. Texts are in the console charset; text2, component and
// button2 may be null.
bool AskUser(const char* title, const char* text, const char* text2, newtComponent component,
             const char* button1, const char* button2, bool default_second);

// The progress display of a package transaction; it shows nothing in unattended runs.
class rpmProgress {
public:
    virtual ~rpmProgress() = default;
    // Opens the display of one package (size in bytes, full name and summary as console text).
    virtual void StartPackage(uint64_t size, const char* name, const char* summary) = 0;
    // Shows done * 100 / total for the package (total 0: the package's size) and moves the
    // overall display.
    virtual void SetPercent(uint64_t done, uint64_t total) = 0;
};

// A status popup per package titled `title` (unattended: the title is printed at once).
std::unique_ptr<rpmProgress> CreateStatusRpmProgress(const char* title);

// The columns of a console text: the sum of the positive wcwidth values of its characters in
// the current locale, stopping at `length` bytes (-1: the whole text), at a NUL or at a byte
// sequence that does not decode. 0 for a null text or a length of 0.
int GetDisplayWidth(const char* text, int length);

// --- The machine and the installed product ----------------------------------------------------

// Flags of the distribution record detected from "def_config".
constexpr uint32_t LV_DEEP_RPMDB_CHECK = 0x200;
constexpr uint32_t LV_USE_YUM_INSTALL = 0x400;

// True when the detected distribution has any of `bits`.
bool DistroFlags(uint32_t bits);
// The name of the detected distribution record, or null when none was detected.
const char* GetDistroName();

// The running kernel's release (uname), empty when uname fails.
std::string GetKernelRelease();
// major * 65536 + minor * 256 + patch of the release, 0 when it does not read as "%i.%i.%i".
int32_t GetKernelVersionCode();

// The C library's version ("2.17"), or empty when it cannot be found.
std::string GetGlibcVersion();
// The path that ldd resolves for `library` in `program`, or empty.
std::string FindLibraryWithLdd(const char* library, const char* program);

enum ProductKind : int32_t {
    QB_UNKNOWN = 0,
    QB_NONE = 1,
    QB_STANDALONE = 2,
    QB_ADVANCED = 3,
    QB_CLOUD = 4,
};

struct ProductInfo {
    int32_t kind;
    int32_t major;
    int32_t minor;
    int32_t build;
};

// This installer: QB_CLOUD 12.5.12420.
ProductInfo GetThisProductInfo();
// The product whose uninstaller lies at `uninstaller_path`; QB_NONE when nothing is installed.
ProductInfo DetectInstalledProduct(const std::string& uninstaller_path);
// The kind name, a blank and "%i.%i.%i"; empty for a kind outside the enumeration.
std::string ProductInfoToString(const ProductInfo& info);

// How this run relates to the installed product.
class InstallMode {
public:
    // `installed_packages`: the packages that the installed products recorded (UTF-8).
    InstallMode(const ProductInfo& installed, const ProductInfo& self,
                std::set<std::string> installed_packages, bool remote_install);

    // True when a product is installed and its kind or version differs from this one's.
    bool IsUpgrade() const;
    // True when the installed product must be removed before this one can be installed: an
    // unknown product, one more than a major version older, a 12 over an 11.0 to 11.4, or an
    // advanced edition under any other kind.
    bool IsIncompatible() const;
    // True when the installed product's registration stays valid for this one.
    bool KeepsRegistration() const;
    // KeepsRegistration, or the one upgrade that keeps the registration only to register again:
    // an advanced 12.5 or later over a standalone or advanced 12.0.
    bool KeepsRegistrationForUpgrade() const;
    // Whether the feature may be offered: always on a fresh install, a reinstall or when the
    // installed products recorded no package; else when its package (or a package standing for
    // it) is installed already.
    bool IsFeatureAllowed(const std::string& feature_id) const;

    const ProductInfo& GetInstalled() const { return installed_; }
    const ProductInfo& GetSelf() const { return self_; }
    const std::set<std::string>& GetInstalledPackages() const { return installed_packages_; }
    bool IsRemoteInstall() const { return remote_install_; }

private:
    ProductInfo installed_;
    ProductInfo self_;
    std::set<std::string> installed_packages_;
    bool remote_install_;
};

// Whether the feature may be installed in this run.
bool IsFeatureAvailable(const std::string& feature_id, const InstallMode& mode);

// Appends "<base>/<sub-directory>/uninstall" for every sub-directory of the maker's base
// directory whose "uninstall/uninstall" is executable.
void FindInstalledUninstallDir(std::vector<std::string>& directories);

// --- Registry entries of features -------------------------------------------------------------

// One "reg-value" entry of a feature.
class RegistryEntry {
public:
    // type "string", the other fields empty.
    RegistryEntry() = default;
    // From the six child elements "root", "key", "name", "value", "overwrite" and "type" of a
    // "reg-value" element; an unknown child or root throws Common::Error.
    explicit RegistryEntry(const Common::XmlTag& element);

    // Writes the entry into the registry emulation; throws the registry's Common::Error.
    void Apply() const;
    // A new "reg-value" element with the six children in that order, empty ones included.
    std::unique_ptr<Common::XmlTag> ToXml() const;

    std::u16string root;  // "LOCAL_MACHINE" or "CURRENT_USER"
    std::u16string key;   // backslash path below the root
    std::u16string name;  // empty: only the key is made
    std::u16string value;
    std::u16string overwrite;  // "0" keeps an existing value
    std::u16string type = u"string";
};

using RegistryEntryList = std::vector<std::unique_ptr<RegistryEntry>>;

// Appends an entry built from a "reg-value" element; an exception leaves the list unchanged.
void AddRegistryEntryFromXml(RegistryEntryList& list, const Common::XmlTag& element);
void AddRegistryEntryCopy(RegistryEntryList& list, const RegistryEntry& entry);

inline void ClearRegistryEntries(RegistryEntryList& list) { list.clear(); }
inline void DestroyRegistryEntries(RegistryEntryList& list) {
    list.clear();
    list.shrink_to_fit();
}

// Deletes, after an uninstall, the registry values that the uninstalled product wrote and no
// remaining product needs.
class RegistryCleanser {
public:
    virtual ~RegistryCleanser() = default;
    [[nodiscard]] virtual Common::Error DeleteUnusedRegistryEntries() = 0;
};

// Collects the registry entries of the installed products before anything is removed. On
// success `cleanser` receives the new object.
[[nodiscard]] Common::Error CreateRegistryCleanser(
    std::unique_ptr<RegistryCleanser>& cleanser, const std::u16string& product_dir,
    const std::vector<std::u16string>& installed_dirs);

// --- Data files and the uninstaller's files ---------------------------------------------------

// Copies the data file `name` into `directory` as `target` (null: `name`) and returns the
// path: from the program's resource archive, else from the package container of
// --packages-bundle. Throws NoResourceError when neither holds it, FatalError otherwise.
std::string ExtractDataFile(const char* directory, const char* name, const char* target);

// Keeps the running installer's full path (the real path of argv[0], or argv[0] itself) and
// makes argv[0] its base name.
void ResolveProgramPath(char** argv);
// The path kept by ResolveProgramPath (empty before it ran).
const std::string& GetProgramFullPath();

// Adds the uninstaller's files (RPM configuration, distribution rules, the option and text-UI
// libraries, the copy of this program, the wrapper script and "uninstall.xml") to the
// transaction of `installer`, in the product's uninstall directory.
void cp_mvsetup(Installer& installer);

// --- Text comparison --------------------------------------------------------------------------

// True when `text` equals the narrow text read through ICU's invariant-character conversion;
// two bogus strings compare equal.
bool EqualsInvariantText(const icu::UnicodeString& text, const char* narrow);

/*
 * Drives a run from the user interface to the summary, with RunInstallOrUninstall choosing between
 * uninstall and Install. The phases communicate largely through the global Options, which earlier
 * steps fill in or change for later ones, and through the installer's transaction, which selection
 * fills and RunInstallTransaction executes. Selection, dependency notes and registration checks
 * come before services are stopped, so a cancel or a missing account ends the run with the
 * services untouched. Failures and cancels leave as exceptions rather than return codes.
 */
#include "linux_install/driver/install_run.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/common/messages.h"
#include "core/common/registry/language_setting.h"
#include "core/common/resource/resource_languages.h"
#include "enterprise/common/strings/placeholders.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/driver/cifs_mount_config.h"
#include "linux_install/driver/component_selection.h"
#include "linux_install/driver/feature_predicates.h"
#include "linux_install/driver/final_summary.h"
#include "linux_install/driver/gpg_key.h"
#include "linux_install/driver/install_so.h"
#include "linux_install/driver/install_status.h"
#include "linux_install/driver/kernel_module.h"
#include "linux_install/driver/library_binding.h"
#include "linux_install/driver/newt_functions.h"
#include "linux_install/driver/options.h"
#include "linux_install/driver/post_install.h"
#include "linux_install/driver/prerequisites.h"
#include "linux_install/driver/registration_settings.h"
#include "linux_install/driver/service_control.h"
#include "linux_install/driver/services/distro_config.h"
#include "linux_install/driver/services/product_dirs.h"
#include "linux_install/driver/special_dir_placeholders.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/driver/uninstall_run.h"
#include "linux_install/driver/uninstaller_files.h"
#include "linux_install/engine/base64_decode.h"
#include "linux_install/engine/console_message.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/environment.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/package_set.h"
#include "linux_install/registration/register_helper.h"

namespace {

constexpr uint32_t kMsgHelpLine = 4122;
constexpr uint32_t kMsgRootText = 4175;
constexpr uint32_t kMsgNotRoot = 3002;
constexpr uint32_t kMsgInitializing = 4131;
constexpr uint32_t kMsgIncompatible = 4142;
constexpr uint32_t kMsgAlsoRequired = 4121;
constexpr uint32_t kMsgVirtualizationSdk = 3238;
constexpr uint32_t kMsgNoServiceUrl = 4140;
constexpr uint32_t kMsgNoAccount = 4141;
constexpr uint32_t kMsgStoppingServices = 4173;
constexpr uint32_t kMsgInstallingPackages = 2609;
constexpr uint32_t kContinueButton = 231;

constexpr int kPopupColumns = 50;
constexpr int kPopupRows = 5;

// Adapter for atexit, which takes a function returning void, while newtFinished returns an int.
void FinishTextUi() { newtFinished(); }

void StartTextUi(bool from_installed) {
    const std::string slang = GetInstallSO("libslang.so", from_installed);
    const std::string newt = GetInstallSO("libnewt.so", from_installed);
    // Must come before the first newt call, since the newt functions are bound from these
    // libraries at run time.
    Binding::LoadNewtLibraries(Binding::kNewtSystemNames, newt.c_str(), slang.c_str(),
                               from_installed);
    newtInit();
    // Registered right after newtInit, so the terminal is restored even when the process exits
    // from the middle of a run.
    atexit(FinishTextUi);
    newtCls();
    TextUiActive = 1;
    newtPushHelpLine(ConsoleMessage(kMsgHelpLine));
    newtDrawRootText(0, 0, ConsoleMessage(kMsgRootText));
}

[[noreturn]] void ThrowFatalMessage(uint32_t message) {
    FatalError error;
    error.FormatMessage(message);
    throw error;
}

// A prebuilt module for the running kernel makes the build prerequisites unnecessary.
void CheckPrebuiltModule() {
    // An uninstall builds no module. With the check already skipped and no weak module forced, a
    // match would have no option left to change.
    if (Options::uninstall || (Options::skipPrereqCheck && !Options::forceWeakBlkshot)) return;
    const std::string release = GetKernelRelease();
    std::vector<std::string> releases;
    LoadBinaryModuleList(releases);
    for (const std::string& entry : releases) {
        // The whole release string must match: an entry 5.4.0-100 does not serve a running
        // 5.4.0-100-generic.
        if (entry != release) continue;
        if (!Options::skipPrereqCheck) {
            InstallerLog::Info("Binary blkshot found for kernel %s. Skipping prerequisites check.",
                               release.c_str());
            Options::skipPrereqCheck = 1;
        }
        // Tested separately from skipPrereqCheck, because the function also gets here when the
        // user set both options. When just forceWeakBlkshot was set, both blocks run and both
        // messages are logged.
        if (Options::forceWeakBlkshot) {
            InstallerLog::Info(
                "Binary blkshot found for kernel %s. Skipping prerequisites check, resetting "
                "force_weak_blkshot",
                release.c_str());
            Options::forceWeakBlkshot = 0;
            Options::skipPrereqCheck = 1;
        }
    }
}

// Fills the transaction from the screen, from the single optional feature, or from the ids in
// Options::id. Later phases read the selection from the transaction.
void SelectComponents(Installer& installer) {
    PackageSetManager& features = installer.GetPackageSetManager();
    InstallTransaction& transaction = installer.GetTransaction();
    if (TextUiActive) {
        std::vector<PackageSet*> optional;
        std::vector<PackageSet*> base;
        for (size_t i = 0; i < features.size(); ++i)
            (features[i].IsBaseFeature() ? base : optional).push_back(&features[i]);
        // One optional feature leaves nothing to choose, so the screen is skipped and that feature
        // is added together with the base features.
        if (optional.size() == 1) {
            transaction.AddPackageSet(*optional[0]);
            for (PackageSet* feature : base) transaction.AddPackageSet(*feature);
        } else if (SelectComponentsScreen({features, transaction, installer.GetInstallMode()})) {
            // A true result from the screen is a cancel, which ends the run with exit status 0.
            throw ExitError(0);
        }
    } else {
        // Static because Options::id keeps a bare pointer into this string after the function
        // returns.
        static std::string all_ids;
        if (Options::id == nullptr) {
            std::vector<std::string> ids;
            features.GetIds(ids);
            // Puts the comma before every id but the first, so ids a, b and c give "a,b,c".
            // Without an id option, an unattended run therefore selects everything that GetIds
            // lists.
            for (const std::string& id : ids) all_ids += (all_ids.empty() ? "" : ",") + id;
            Options::id = all_ids.c_str();
        }
        installer.SelectComponents(Options::id);
        installer.AddSelectedFeatures();
    }
    InstallerLog::Info("prepare_transaction finished OK.");
}

// Names the features that the selection pulls in, besides the chosen ones.
void ShowRequiredFeatures(Installer& installer) {
    PackageList added;
    // Collects packages, which are then mapped back to features by name. Packages without a
    // feature and base features are left out of the message.
    installer.GetTransaction().CheckDependencies(&added);
    std::u16string names;
    for (Package* package : added) {
        const PackageSet* feature = installer.GetPackageSetManager().Find(
            Common::MakeUtf8String(ToUtf16(package->GetName()).c_str()));
        if (feature != nullptr && !feature->IsBaseFeature())
            names += ToUtf16(feature->GetDisplayName()) + u"\n";
    }
    // The message box appears only if a name was collected; each name brings its own line break.
    if (!names.empty()) {
        const std::unique_ptr<char[]> text = ConvertToConsole(Processor::String(
            Common::FormatPlaceholdersW(Common::GetMessageText(kMsgAlsoRequired), {names})
                .c_str()));
        ShowMessageBox(text.get(), ConsoleMessage(kContinueButton));
    }
    InstallerLog::Info("Dependencies check finished OK.");
}

void TakeRegistrationAddressFromInjectedData() {
    // Static for the same reason as all_ids: Options::nimbrel points into it for the rest of the
    // run.
    static std::string address;
    // An address given as an option wins over the injected one, and the lookup needs either a
    // token or OAuth2Allowed.
    if (!(OAuth2Allowed || Options::token != nullptr) || Options::nimbrel != nullptr) return;
    InstallerLog::Info("Trying to determine registration server address from environment");
    address = Base64DecodeString(GetInjectedParameter(0));
    // Options::nimbrel stays null here, so a run with a token that needs registration is then
    // stopped by PrepareRegistration.
    if (address.empty()) return;
    InstallerLog::Info("Using registration server address from injected data: <%s>",
                       address.c_str());
    Options::nimbrel = address.c_str();
}

// Returns null when registration is skipped or not needed. Otherwise the caller owns the helper
// and keeps it until the post-install steps have used it.
std::unique_ptr<RegisterHelper> PrepareRegistration(const Installer& installer) {
    if (Options::skipRegistration) return nullptr;
    std::unique_ptr<RegisterHelper> helper;
    if (NeedsRegistration(installer)) {
        if (Options::token != nullptr && Options::nimbrel == nullptr)
            ThrowFatalMessage(kMsgNoServiceUrl);
        // An unattended run without a token needs both login and password; one of them alone is
        // refused too.
        if (Options::token == nullptr && Options::autoMode &&
            (Options::login == nullptr || Options::password == nullptr))
            ThrowFatalMessage(kMsgNoAccount);
        helper = ChooseRegisterHelper();
        helper->SetNeedsReregistration(!installer.GetInstallMode().KeepsRegistrationForUpgrade());
        helper->PrepareRegistration();
    } else if (WantsLocalRegistration(installer.GetTransaction())) {
        helper = ChooseRegisterHelper();
        helper->RegisterLocally();
    }
    return helper;
}

void StopServices() {
    ShowStatusMessage(kPopupColumns, kPopupRows, nullptr, "%s",
                      ConsoleMessage(kMsgStoppingServices));
    for (const char* service :
         {"veltran_rsm", "veltran_zvs", "veltran_agent", "veltran_storageserver"})
        StopService(service);
    CloseStatusMessage();
    InstallerLog::Info("Services stopped.");
}

// The transaction holds a bare pointer to the progress object, which this function owns. The
// pointer is therefore cleared before the object is destroyed, on success and on a
// TransactionError alike.
void RunInstallTransaction(Installer& installer) {
    InstallerLog::Info("Starting install transaction.");
    InstallTransaction& transaction = installer.GetTransaction();
    std::unique_ptr<rpmProgress> progress =
        CreateRealRpmProgress(ConsoleMessage(kMsgInstallingPackages), transaction.GetTotalSize());
    transaction.SetProgress(progress.get());
    try {
        installer.ExecuteTransaction();
    } catch (const TransactionError& error) {
        transaction.SetProgress(nullptr);
        // The progress display is destroyed before the error box opens.
        progress.reset();
        ShowFileErrorBox(error.GetOutput());
        // The error has been shown by now, so just the exit status 1 travels on.
        throw ExitError(1);
    }
    transaction.SetProgress(nullptr);
    progress.reset();
    InstallerLog::Info("Install transaction finished OK.");
}

void Install(Installer& installer) {
    if (installer.GetInstallMode().IsIncompatible()) ThrowFatalMessage(kMsgIncompatible);
    ShowPrerequisiteWarnings();
    check_kernel_version();
    InstallerLog::Info("check_kernel_version finished OK.");
    InstallGpgKey();
    RegisterSpecialDirPlaceholders();
    SelectComponents(installer);
    ShowRequiredFeatures(installer);
    if (NeedsVirtualizationSdkNote(installer.GetTransaction()))
        ShowMessageBox(ConsoleMessage(kMsgVirtualizationSdk), ConsoleMessage(kContinueButton));
    // Has to precede PrepareRegistration, which rejects a token when Options::nimbrel is still
    // null.
    TakeRegistrationAddressFromInjectedData();
    std::unique_ptr<RegisterHelper> helper = PrepareRegistration(installer);

    cp_mvsetup(installer);
    InstallerLog::Info("cp_mvsetup finished OK.");
    // A Pdb installer leaves the services running and also skips the post-install steps below, as
    // the two conditions match.
    if (!Options::skipSvcStart && !installer.IsPdbInstaller()) StopServices();
    SaveRegistrationSettings();
    RunInstallTransaction(installer);
    // Reached only after a successful transaction, since a failed one has thrown.
    WriteUninstallScript(installer);
    // The helper is lent, not handed over, and may be null.
    if (!installer.IsPdbInstaller()) RunPostInstallSteps(installer, helper.get());
    helper.reset();

    ShowFinalSummary();
    Common::SetAndStoreLanguage(Common::GetCatalogLanguage().c_str());
    if (DistroFlags(LV_USE_CIFS_MOUNT)) AddNoSmbfsLine(GetSystemLibsDir() + "/config");
    if (TextUiActive) newtFinished();
}

}  // namespace

void RunInstallOrUninstall(bool from_installed) {
    if (Options::debug) InstallerLog::SetLevel(InstallerLog::kDebug);
    if (Options::autoMode)
        InstallerLog::Info("Unattended install mode.");
    else
        StartTextUi(from_installed);
    if (getuid() != 0) ThrowFatalMessage(kMsgNotRoot);

    ShowStatusMessage(kPopupColumns, kPopupRows, nullptr, "%s", ConsoleMessage(kMsgInitializing));
    // Has to run before the prerequisite checks in Install, because it may set
    // Options::skipPrereqCheck.
    CheckPrebuiltModule();
    Installer& installer = Installer::Instance(Options::uninstall != 0);
    CloseStatusMessage();
    if (DistroFlags(LV_DKMS_EXPLICIT_MODULES_DIR_KERNEL)) {
        InstallerLog::Info("Explicitly setting ADDON_MODULES_DIR=kernel for dkms.");
        // Child processes started from here on inherit the variable; the 1 replaces a value
        // already set.
        setenv("ADDON_MODULES_DIR", "kernel", 1);
    }
    if (installer.IsUninstall()) {
        // The dependency order is set before RunUninstall works through the transaction.
        installer.GetTransaction().SortByDependencies();
        RunUninstall(installer);
        // Throwing instead of returning keeps an uninstall out of Install and out of the caller's
        // evaluation of InstallStatus.
        throw ExitError(0);
    }
    Install(installer);
}

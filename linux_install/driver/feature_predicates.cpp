/*
 * Answers yes-or-no questions about a run from the install mode, the packages in the transaction
 * and the distribution flags. Some answers are constants that ignore their argument, and nothing
 * is stored between calls.
 */
#include "linux_install/driver/feature_predicates.h"

#include "linux_install/driver/distro_rules.h"
#include "linux_install/driver/virtualization_platform.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer.h"

namespace {

bool Holds(const InstallTransaction& transaction, const char* package) {
    return transaction.GetPackages().Find(std::string(package)) != nullptr;
}

}  // namespace

bool NeedsRegistration(const Installer& installer) {
    return !installer.GetInstallMode().KeepsRegistration();
}

bool WantsLocalRegistration(const InstallTransaction& /*transaction*/) { return false; }

bool HasWebConsoleLink(const InstallTransaction& /*transaction*/) { return false; }

bool HasStorageServer(const InstallTransaction& transaction) {
    return Holds(transaction, "StorageServer");
}

bool WantsZvsUpgradeStep(const InstallTransaction& /*transaction*/) { return true; }

bool WantsQrsmUpgradeStep(const InstallTransaction& /*transaction*/) { return false; }

bool WantsQmsUpgradeStep(const InstallTransaction& /*transaction*/) { return false; }

bool ShowsWebConsoleButton(const InstallTransaction& /*transaction*/) { return false; }

bool NeedsVirtualizationSdkNote(const InstallTransaction& transaction) {
    // The package alone does not call for the note: on a host with LV_VIRTUOZZO the answer is
    // false.
    return Holds(transaction, "Tollivane") && !DistroFlags(LV_VIRTUOZZO);
}

bool IsVirtualizationServerUnsupported(const InstallTransaction& transaction) {
    // The platform is checked only when the package is present. A true result means unsupported,
    // and the same result makes IsFeatureAvailable withhold this feature.
    return Holds(transaction, "Tollivane") && CheckVirtualizationPlatform();
}

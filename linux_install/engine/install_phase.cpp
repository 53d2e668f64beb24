/*
 * Carries out a transaction by walking each package's requirements depth first, so that providers
 * from the transaction are installed before the package that needs them. A requirement without
 * such a provider is put to the install method, which asks the system. The processed flag on the
 * package and the set of packages under way together keep a package from being installed twice or
 * recursed into forever. An exception from a step ends the whole run.
 */
#include "linux_install/engine/install_phase.h"

#include <set>
#include <string>

#include "core/xml/xml_value.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/install_method.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/package.h"

namespace {

constexpr uint32_t kDependencyMissing = 510;

// A name as 8-bit text: each UTF-16 code unit cut to its low byte.
std::string Narrow(const Processor::String& text) { return Common::NarrowString(ToUtf16(text)); }

class PackageInstaller {
public:
    explicit PackageInstaller(InstallTransaction& transaction) : transaction_(transaction) {}

    void Install(Package& package) {
        if (package.IsProcessed()) return;
        // Marked before its dependencies are visited, so that a cycle ends here.
        in_progress_.insert(&package);
        // Belongs to this package alone: one requirement that sets it turns the check off for the
        // entire package, but not for its providers.
        bool skip_dependency_check = false;
        DependencyList dependencies;
        package.GetDependencies(dependencies);
        for (const auto& dependency : dependencies) {
            Package* provider = transaction_.GetPackages().FindSatisfying(*dependency);
            if (provider != nullptr) {
                if (in_progress_.count(provider) != 0) {
                    InstallerLog::Warning(
                        "Dependency cycle: %s requires %s, whose install is under way.",
                        Utf8(package.GetName()).c_str(), Utf8(provider->GetName()).c_str());
                    // If A requires B and B requires A, Install(A) reaches B, which finds A under
                    // way; B is installed first without the check, then A with it. A package that
                    // satisfies its own requirement also lands here.
                    skip_dependency_check = true;
                    continue;
                }
                Install(*provider);
                continue;
            }
            CheckSystemProvides(package, Narrow(dependency->GetName()), skip_dependency_check);
        }

        if (rpmProgress* progress = transaction_.GetProgress()) {
            progress->StartPackage(package.GetSize(), ConvertToConsole(package.GetFullName()).get(),
                                   ConvertToConsole(package.GetSummary()).get());
        }
        transaction_.GetInstallMethod()->Install(package, transaction_.GetProgress(),
                                                 &skip_dependency_check);
        package.SetProcessed(true);
        // Erased only after the processed flag is set, so a later visit returns at the top instead
        // of being taken for a cycle.
        in_progress_.erase(&package);
    }

private:
    static std::string Utf8(const Processor::String& text) {
        return Common::MakeUtf8String(ToUtf16(text).c_str());
    }

    // `name` is a copy because the suffix is appended to it: "libz.so.1" is asked first, then
    // "libz.so.1()(64bit)", and the error reports the second form.
    void CheckSystemProvides(Package& package, std::string name, bool& skip_dependency_check) {
        // The capabilities of rpm itself.
        if (name.compare(0, 6, "rpmlib") == 0) return;
        InstallMethod& method = *transaction_.GetInstallMethod();
        if (method.IsInstalled(name)) return;
        name += "()(64bit)";
        if (method.IsInstalled(name)) {
            skip_dependency_check = true;
            return;
        }
        FatalError error;
        error.FormatMessage(kDependencyMissing, Narrow(package.GetName()).c_str(), name.c_str());
        throw error;
    }

    InstallTransaction& transaction_;
    std::set<Package*> in_progress_;
};

}  // namespace

void InstallTransactionContents(InstallTransaction& transaction) {
    for (const auto& entry : transaction.GetRegistryEntries()) entry->Apply();
    // Reached only when every entry was applied; a second run then writes none of them again.
    transaction.DropRegistryEntries();

    PackageInstaller installer(transaction);
    // Packages already installed as someone's dependency return at once when their own turn comes.
    for (size_t i = 0; i < transaction.GetPackages().size(); ++i)
        installer.Install(*transaction.GetPackages()[i]);
    for (const auto& file : transaction.GetCustomFiles()) file->Install();
}

void InstallTransactionPackage(InstallTransaction& transaction, Package& package) {
    PackageInstaller(transaction).Install(package);
}

/*
 * Carries out a removal and, before it, spares what other products still need. FindSharedPackages
 * matches the transaction's packages against the names in the other products' uninstall records
 * and excludes the matches, so it has to run before RemoveTransactionContents to have an effect.
 * RemoveTransactionContents hands the packages one by one to RemoveTransactionPackage, then
 * deletes the custom files and tries to remove the directories they were in.
 */
#include "linux_install/engine/removal_phase.h"

#include <unistd.h>

#include <algorithm>
#include <set>

#include "core/xml/xml_tag.h"
#include "core/xml/xml_value.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/install_method.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/uninstall_xml.h"
#include "linux_install/engine/xml_document.h"

namespace {

// The narrow form of the name, which is what the recorded names are compared with.
std::string NameOf(Package& package) { return Common::NarrowString(ToUtf16(package.GetName())); }

// The product part of an uninstall directory: the path component before the last one.
std::u16string ProductComponent(const std::u16string& uninstall_dir) {
    // For "/opt/product/uninstall/" the trailing slash goes, then "/uninstall", and the text after
    // the last slash left is "product". A path without any slash has no product part and gives an
    // empty text.
    std::u16string path = uninstall_dir;
    while (path.size() > 1 && path.back() == u'/') path.pop_back();
    const size_t last = path.rfind(u'/');
    if (last == std::u16string::npos) return u"";
    path.erase(last);
    const size_t before = path.rfind(u'/');
    return before == std::u16string::npos ? path : path.substr(before + 1);
}

// The "name" attributes of the "package" children of the record of `directory`.
void CollectRecordedNames(const std::u16string& directory, std::set<std::string>& names) {
    std::unique_ptr<rio_file> file = OpenUninstallXml(directory);
    if (!file) return;
    const XmlDocument root = ReadXmlDocument(*file);
    if (!root) return;
    for (const Common::XmlTag* child : root->Children)
        if (child->Name == "package") names.insert(child->GetAttributeString("name", ""));
}

}  // namespace

bool IsSharedSystemPackage(Package& package) { return NameOf(package) == "dkms"; }

void FindSharedPackages(InstallTransaction& transaction, const std::u16string& own_dir,
                        const std::vector<std::u16string>& installed_dirs) {
    const std::u16string own_product = ProductComponent(own_dir);
    std::set<std::string> names;
    for (const std::u16string& directory : installed_dirs) {
        // Only the product part is compared, so with "/opt/product/uninstall" as own_dir,
        // "/srv/product/uninstall" is passed over too.
        if (ProductComponent(directory) == own_product) continue;
        CollectRecordedNames(directory, names);
    }
    // The transaction drops packages by the names another transaction holds.
    InstallTransaction shared(transaction.GetPackageManager(), transaction.GetInstallMethod(),
                              true);
    for (Package* package : transaction.GetPackages())
        if (names.count(NameOf(*package)) != 0) shared.AddPackage(*package);
    transaction.ExcludePackagesOf(shared);
}

void RemoveTransactionPackage(InstallTransaction& transaction, Package& package) {
    if (package.IsProcessed()) return;
    if (rpmProgress* progress = transaction.GetProgress()) {
        progress->StartPackage(package.GetSize(), ConvertToConsole(package.GetFullName()).get(),
                               ConvertToConsole(package.GetSummary()).get());
    }
    // The processed flag is set only after Remove returns. A package whose removal throws
    // therefore stays unprocessed, and a later call tries it again.
    transaction.GetInstallMethod()->Remove(package);
    package.SetProcessed(true);
}

void RemoveTransactionContents(InstallTransaction& transaction) {
    for (size_t i = 0; i < transaction.GetPackages().size(); ++i) {
        Package& package = *transaction.GetPackages()[i];
        try {
            RemoveTransactionPackage(transaction, package);
        } catch (const Error& error) {
            if (!IsSharedSystemPackage(package)) throw;
            // The description can be null, which "%s" must not be given, so an empty text takes
            // its place in the log line.
            const char* description = error.GetDescription();
            InstallerLog::Info(
                "Removal of shared package '%s' is skipped: %s.",
                Common::MakeUtf8String(ToUtf16(package.GetFullName()).c_str()).c_str(),
                description != nullptr ? description : "");
        }
    }

    std::vector<std::u16string> directories;
    for (const auto& file : transaction.GetCustomFiles()) {
        file->Remove();
        // Several files may share a directory, so the list can hold it more than once until the
        // duplicates are dropped below.
        directories.push_back(file->GetDir());
    }
    // Reverse code-unit order puts a directory before every directory that is a prefix of it.
    std::sort(directories.begin(), directories.end());
    // unique drops only equal neighbours, so it depends on the sort before it.
    directories.erase(std::unique(directories.begin(), directories.end()), directories.end());
    std::reverse(directories.begin(), directories.end());
    // With "/opt/p" and "/opt/p/lib", "/opt/p/lib" goes first, which lets "/opt/p" be empty when
    // its turn comes. The result of rmdir is ignored, so one directory that cannot be removed does
    // not stop the others.
    for (const std::u16string& directory : directories)
        rmdir(ConvertToConsole(FromUtf16(directory)).get());
}

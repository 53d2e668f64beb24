/*
 * Keeps the XML record of installed packages and files: finds its directory, opens it, replaces
 * it, merges a transaction into it and splits it in two. UpdateUninstallXml turns the transaction
 * into an element, then either writes that as a new record or loads the old one, merges and writes
 * the result. Writes go through WriteUninstallXml, which builds the whole text in memory before it
 * touches the disk. SplitUninstallDocument works on trees alone and leaves saving to its caller.
 */
#include "linux_install/engine/uninstall_xml.h"

#include <fcntl.h>

#include <set>

#include "core/file/memfile.h"
#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir.h"
#include "core/xml/xml.h"
#include "core/xml/xml_value.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/engine/descriptor.h"
#include "linux_install/engine/descriptor_calls.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/package_manager.h"

namespace {

constexpr char16_t kRecordName[] = u"uninstall.xml";
constexpr char kTemporaryName[] = "uninstall.xml.tmp";

[[noreturn]] void ThrowRecordError(const char* format, const std::string& path) {
    FileError error;
    error.Format(format, path.c_str());
    throw error;
}

// The record's file, or null; `missing` tells whether it failed because there is none.
std::unique_ptr<rio_file> OpenRecord(const std::u16string& directory, bool& missing) {
    const std::unique_ptr<rio_dir> current(OpenCurrentDir());
    const std::unique_ptr<rio_dir> dir(current->OpenDir(directory.c_str()));
    missing = false;
    if (!dir) return nullptr;
    std::unique_ptr<rio_file> file(dir->OpenIO(kRecordName, false));
    // Set only when the directory opened but holds no such file. A directory that cannot be opened
    // leaves it false, so UpdateUninstallXml throws instead of starting a new record.
    missing = !file && dir->error.GetCode() == kFileErrorNotFound;
    return file;
}

std::string PackageName(Package& package) {
    return Common::NarrowString(ToUtf16(package.GetName()));
}

// The first child of `root` of that element name whose attribute `name` is `value`.
Common::XmlTag* FindChild(const Common::XmlTag& root, const std::string& element,
                          const std::string& value) {
    for (Common::XmlTag* child : root.Children) {
        if (child->Name == element && child->GetAttributeString("name", "") == value) return child;
    }
    return nullptr;
}

// A custom file is identified by directory and name together; the same name in another directory
// is a different file.
bool ListsCustomFile(const Common::XmlTag& root, const Common::XmlTag& file) {
    for (const Common::XmlTag* child : root.Children) {
        if (child->Name == "custom-file" &&
            child->GetAttribute("dir", u"") == file.GetAttribute("dir", u"") &&
            child->GetAttribute("name", u"") == file.GetAttribute("name", u""))
            return true;
    }
    return false;
}

// Copies are inserted because the transaction's element keeps and frees its own children. With
// package p at 1.0 in the record, a transaction's p at 1.1 replaces it, while p at 1.0 changes
// nothing.
void Merge(Common::XmlTag& record, const Common::XmlTag& transaction) {
    for (const Common::XmlTag* child : transaction.Children) {
        if (child->Name == "package") {
            Common::XmlTag* old =
                FindChild(record, "package", child->GetAttributeString("name", ""));
            if (old == nullptr) {
                record.InsertChild(record.Children.begin(), new Common::XmlTag(*child));
            } else if (old->GetAttribute("version", u"") != child->GetAttribute("version", u"")) {
                // The search needs no end test, since old was found among these same children. The
                // new element goes in before the old one, which is then found by pointer, as the
                // insertion may have invalidated the iterator.
                auto at = record.Children.begin();
                while (*at != old) ++at;
                record.InsertChild(at, new Common::XmlTag(*child));
                record.RemoveChild(old);
                // RemoveChild only detaches the element, so it has to be freed here.
                delete old;
            }
        } else if (child->Name == "custom-file" && !ListsCustomFile(record, *child)) {
            record.InsertChildAtText(record.Text.end(), new Common::XmlTag(*child));
        }
    }
}

}  // namespace

// Brand "b" and short name "p" give "/usr/lib/b/p/uninstall". A missing part leaves its slashes in
// place. For the pdb suffix only the presence of the key counts, not its value.
std::u16string GetUninstallDir(const char16_t* brand_name, const ProductInfoTexts& info) {
    std::u16string directory = u"/usr/lib/";
    if (brand_name != nullptr) directory += brand_name;
    directory += u"/";
    const auto product = info.find(kProductShortName);
    if (product != info.end()) directory += product->second;
    directory += u"/uninstall";
    if (info.count(kProductPdbInstaller) != 0) directory += u".pdb";
    return directory;
}

std::unique_ptr<rio_file> OpenUninstallXml(const std::u16string& directory) {
    bool missing = false;
    // The reason for a null result is dropped here; UpdateUninstallXml calls OpenRecord itself
    // because it needs it.
    return OpenRecord(directory, missing);
}

void WriteUninstallXml(const std::u16string& directory, const Common::XmlTag& root) {
    const std::string dir_path = Common::FileNameToSystem(directory.c_str());
    const std::string path = dir_path + "/uninstall.xml";
    const std::unique_ptr<Common::MemoryFile> text(CreateMemoryFile());
    Common::SaveXml(&root, *text, Common::XML_SAVE_INDENT | Common::XML_SAVE_BOM);
    // A failure to build the text is caught here, before any file has been created.
    if (text->error.Failed()) ThrowRecordError("Cannot write output file: %s", path);

    // A record that reached the disk only in part must never replace the old one.
    const ReplaceResult written = ReplaceFile(dir_path, kTemporaryName, "uninstall.xml",
                                              text->GetData(), text->Size(), 0644);
    if (written == ReplaceResult::kCreateFailed)
        ThrowRecordError("Cannot create output file: %s", path);
    if (written == ReplaceResult::kWriteFailed)
        ThrowRecordError("Cannot write output file: %s", path);
}

void UpdateUninstallXml(InstallTransaction& transaction, const std::u16string& directory) {
    // Sorting must come before ToXml, so that the element is made from the sorted transaction.
    transaction.SortByDependencies();
    const std::unique_ptr<Common::XmlTag> element = transaction.ToXml();
    bool missing = false;
    std::unique_ptr<rio_file> file = OpenRecord(directory, missing);
    if (!file) {
        // A record that exists but cannot be opened must not be replaced, or the packages it lists
        // would be forgotten.
        if (!missing)
            ThrowRecordError("Cannot write output file: %s",
                             Common::FileNameToSystem((directory + u"/" + kRecordName).c_str()));
        WriteUninstallXml(directory, *element);
        return;
    }
    Common::XmlTag* loaded = nullptr;
    int32_t line = 0;
    int32_t column = 0;
    const bool parsed = Common::LoadXml(loaded, *file, line, column);
    // Takes ownership before the parse result is checked, so whatever tree a failed parse left is
    // freed as well.
    const std::unique_ptr<Common::XmlTag, decltype(&Common::DeleteXmlTag)> record(
        loaded, &Common::DeleteXmlTag);
    // Reading is over, and the file is closed before WriteUninstallXml renames a new one over its
    // name.
    file.reset();
    if (!parsed) {
        InstallerLog::Warning(
            "UpdateUninstallXml: failed to parse uninstall.xml in %s: line %i, "
            "column %i.",
            Common::MakeUtf8String(directory.c_str()).c_str(), line, column);
        return;
    }
    Merge(*record, *element);
    WriteUninstallXml(directory, *record);
}

std::unique_ptr<Common::XmlTag> SplitUninstallDocument(Common::XmlTag& root,
                                                       const PackageList& packages,
                                                       const PackageManager& manager) {
    // The copy owns its own children, so the originals can be deleted. The root keeps its name and
    // attributes and is refilled below with what stays; the copy ends up holding only what moves
    // out.
    auto copy = std::make_unique<Common::XmlTag>(root);
    while (!root.Children.empty()) {
        Common::XmlTag* child = root.Children.back();
        root.RemoveChild(child);
        delete child;
    }

    PackageList named;
    for (Package* package : packages) named.Append(package);
    // The list grows while it is walked, so the index and the fresh size() matter: the needs of
    // appended providers are followed too. If A needs B and B needs C, a list of A alone becomes
    // A, B, C. A need already met within the list adds nothing, which also ends cycles.
    for (size_t i = 0; i < named.size(); ++i) {
        DependencyList dependencies;
        named[i]->GetDependencies(dependencies);
        for (const auto& dependency : dependencies) {
            if (named.IsSatisfied(*dependency)) continue;
            Package* provider = manager.GetPackages().FindSatisfying(*dependency);
            // A need that no package of the manager meets is passed over.
            if (provider != nullptr) named.Append(provider);
        }
    }
    std::set<std::string> names;
    for (Package* package : named) names.insert(PackageName(*package));

    // Unnamed packages, then every element that is no package, stay with the record.
    for (const bool packages_pass : {true, false}) {
        // The index advances only past elements left in the copy, because a removal moves the next
        // child into the same position. With packages a and b around a custom file, and only a
        // named, the first pass moves b and the second the file: the root holds b and the file,
        // the copy a.
        for (size_t i = 0; i < copy->Children.size();) {
            Common::XmlTag* child = copy->Children[i];
            const bool is_package = child->Name == "package";
            const bool stays =
                packages_pass
                    ? is_package && names.count(child->GetAttributeString("name", "")) == 0
                    : !is_package;
            if (!stays) {
                ++i;
                continue;
            }
            // Detached before it is inserted, so the element never has two owners.
            copy->RemoveChild(child);
            root.InsertChildAtText(root.Text.end(), child);
        }
    }
    return copy;
}

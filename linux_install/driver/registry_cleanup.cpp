// The registry cleanup of an uninstall: before the packages go, the values that this product's
// install description declares are collected and those that another installed product declares
// too are counted; after the removal every value that no other product declares is deleted.
#include <memory>
#include <utility>

#include "core/common/registry/registry_errors.h"
#include "core/common/registry/registry_root.h"
#include "core/common/resource/resource_file.h"
#include "core/file/memfile.h"
#include "core/file/unix/posix_dir.h"
#include "core/xml/xml.h"
#include "enterprise/common/strings/ascii.h"
#include "enterprise/common/strings/upper_case.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/registry_cleanup_detail.h"

namespace {

using Driver::detail::CleanupEntry;
using Driver::detail::CleanupList;

constexpr char kSource[] = "linux_install/driver/registry_cleanup";
constexpr uint32_t kRegistryCleanupError = 0x620001;

Common::Error MakeRegistryCleanupError(const std::u16string& detail,
                                       const Common::ErrorSite& site) {
    std::u16string text = u"Registry cleanup internal error";
    // An empty detail ends the sentence with a full stop; otherwise a colon and the detail follow.
    text += detail.empty() ? u"." : u": " + detail;
    return Common::Error(kRegistryCleanupError, text.c_str(), site);
}

// The returned string copies the characters before the temporary buffer is released at the end of
// the statement.
std::u16string Widen(const char* text) { return Common::CopyAsciiToWide(text).get(); }

// The path as the messages show it: each unit cut to 8 bits.
std::u16string PathText(const std::u16string& path) {
    return Widen(Common::UnicodeToAscii(path.c_str()).get());
}

// The result tells whether the child exists, apart from its text: an empty child gives true and an
// empty string. Only the first piece of its text is taken.
bool GetChildText(const Common::XmlTag& element, const char* name, std::u16string& text) {
    const Common::XmlTag* child = element.FindChild(name);
    text = child != nullptr && !child->Text.empty() ? child->Text.front() : std::u16string();
    return child != nullptr;
}

// The element as a document of its own, as the error shows it.
std::u16string RenderElement(const Common::XmlTag& element) {
    const std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    Common::SaveXml(&element, *file, Common::XML_SAVE_INDENT | Common::XML_SAVE_BOM);
    const unsigned char* data = file->GetData();
    std::u16string text;
    if (data != nullptr)
        Common::Utf8ToUtf16(text, reinterpret_cast<const char*>(data), file->Size());
    return text;
}

// Reads this product's install description (the program's own) for the product in `directory`,
// which must be a directory that can be listed.
Common::Error LoadInstallInfo(const std::u16string& directory, bool is_other_product,
                              CleanupList& list) {
    const std::unique_ptr<rio_dir> current(OpenCurrentDir());
    const std::unique_ptr<rio_dir> dir(current->OpenDir(directory.c_str()));
    // A null dir covers a directory that could not be opened, so it must be tested before dir is
    // used below.
    if (current->error.Failed() || dir == nullptr)
        return MakeRegistryCleanupError(u"", COMMON_ERROR_SITE(kSource, "LoadInstallInfo", 61))
            .SetCause(current->error);
    // The iterator serves as a test only: obtaining it shows that the directory can be listed, and
    // its entries are not read.
    const std::unique_ptr<i_dir::iterator> entries(dir->GetIterator());
    if (entries == nullptr)
        return MakeRegistryCleanupError(u"Invalid directory - " + PathText(directory),
                                        COMMON_ERROR_SITE(kSource, "LoadInstallInfo", 67))
            .SetCause(dir->error);

    std::unique_ptr<Common::XmlTag, void (*)(Common::XmlTag*)> root(nullptr, Common::DeleteXmlTag);
    {
        const std::unique_ptr<si_file> file(Common::OpenResourceFile("install.xml"));
        if (file == nullptr)
            return MakeRegistryCleanupError(u"Cannot open file install.xml in resources",
                                            COMMON_ERROR_SITE(kSource, "LoadInstallInfo", 75));
        Common::XmlTag* loaded = nullptr;
        int32_t line = 0;
        int32_t column = 0;
        const bool parsed = Common::LoadXml(loaded, *file, line, column);
        // Ownership is taken before the result is tested, so a tree left by a failed parse is
        // freed as well.
        root.reset(loaded);
        if (!parsed || root == nullptr)
            return MakeRegistryCleanupError(u"Cannot parse XML file install.xml in resources",
                                            COMMON_ERROR_SITE(kSource, "LoadInstallInfo", 84));
    }
    // The collected entries hold copies of the texts, so the list outlives the tree that is freed
    // on return.
    return Driver::detail::CollectRegistryEntriesForUninstall(*root, directory, is_other_product,
                                                              list);
}

// Carries the collected entries from before the package removal to the deletion after it. Their
// usage counts are final once CreateRegistryCleanser returns, and deletion only reads them.
class RegistryCleanserImpl : public RegistryCleanser {
public:
    Common::Error DeleteUnusedRegistryEntries() override;

    CleanupList& entries() { return entries_; }

private:
    // Deletes the value of one entry; a missing key or value is no failure.
    static Common::Error DeleteEntry(const CleanupEntry& entry);

    CleanupList entries_;
};

Common::Error RegistryCleanserImpl::DeleteEntry(const CleanupEntry& entry) {
    // Each entry gets its own save status and opens its own root key, so a failed save is reported
    // for the entry that caused it.
    const auto saves = std::make_shared<Common::RegistrySaveStatus>();
    {
        std::unique_ptr<Common::RegKey> root;
        Common::Error error = Common::RegistryOpenRootKey(entry.root, root, saves);
        if (error.Failed()) return error;
        std::unique_ptr<Common::RegKey> key;
        error = root->OpenSubkey(entry.key.c_str(), key);
        // A value that is already gone is the wanted outcome. Nothing was changed in that case, so
        // the save status needs no look.
        if (error.GetCode() == Common::kRegistryErrorSubkeyNotFound) return Common::Error();
        if (error.Failed()) return error;
        error = key->DeleteValue(entry.name.c_str());
        if (error.GetCode() == Common::kRegistryErrorValueNotFound) return Common::Error();
        if (error.Failed()) return error;
    }
    // The tree is released: the deletion has reached the disk unless its save failed.
    return saves->GetError();
}

Common::Error RegistryCleanserImpl::DeleteUnusedRegistryEntries() {
    // The first failure ends the loop: entries before it are already deleted and those after it
    // stay. A second call can start over, because values already deleted count as success.
    for (const CleanupEntry& entry : entries_) {
        if (entry.usage != 0) continue;
        const Common::Error error = DeleteEntry(entry);
        if (error.Failed())
            return MakeRegistryCleanupError(
                       u"Cannot delete registry entry via Common::Registry API",
                       COMMON_ERROR_SITE(kSource, "DeleteUnusedRegistryEntries", 127))
                .SetCause(error);
    }
    return Common::Error();
}

}  // namespace

namespace Driver::detail {

// The copies are needed because ToUpperCase changes its argument. Keys that differ in case only,
// such as "Software\\A" and "SOFTWARE\\a", are equal.
bool EqualIgnoringCase(const std::u16string& a, const std::u16string& b) {
    std::u16string upper_a = a;
    std::u16string upper_b = b;
    Common::ToUpperCase(upper_a);
    Common::ToUpperCase(upper_b);
    return upper_a == upper_b;
}

// Works in two modes on the same list: for this product it appends entries with usage 0, and for
// another product it only raises the usage of entries already there. The first mode must therefore
// run before the second. An error may leave the list half filled or half counted, so the caller
// must then discard it.
Common::Error CollectRegistryEntriesForUninstall(const Common::XmlTag& root,
                                                 const std::u16string& directory,
                                                 bool is_other_product, CleanupList& list) {
    for (const Common::XmlTag* feature : root.Children) {
        if (feature->Name != "feature_def") continue;
        for (const Common::XmlTag* element : feature->Children) {
            if (element->Name != "reg-value") continue;
            std::u16string root_text;
            std::u16string key;
            std::u16string name;
            const bool has_root = GetChildText(*element, "root", root_text);
            const bool has_key = GetChildText(*element, "key", key);
            // The result is ignored on purpose of the check below: a missing name is accepted and
            // stays empty, while a missing root or key is an error.
            GetChildText(*element, "name", name);
            // Stays 0 for any root text but the two below, which are compared exactly;
            // "local_machine" in lower case is refused.
            uintptr_t constant = 0;
            if (root_text == u"LOCAL_MACHINE") constant = Common::HKEY_LOCAL_MACHINE;
            if (root_text == u"CURRENT_USER") constant = Common::HKEY_CURRENT_USER;
            if (!has_root || !has_key || constant == 0)
                return MakeRegistryCleanupError(
                    u"Unexpected install-info format in directory " + PathText(directory) + u"\n" +
                        RenderElement(*element),
                    COMMON_ERROR_SITE(kSource, "CollectRegistryEntriesForUninstall", 178));
            if (!is_other_product) {
                // No duplicates are removed. A value declared by two features gets two entries,
                // and the second deletion then finds the value missing and succeeds.
                list.push_back(CleanupEntry{0, constant, key, name});
                continue;
            }
            // The search goes on after a match so that every duplicate entry is counted. One left
            // at 0 would still have its value deleted.
            for (CleanupEntry& entry : list) {
                if (entry.root == constant && EqualIgnoringCase(entry.key, key) &&
                    EqualIgnoringCase(entry.name, name))
                    ++entry.usage;
            }
        }
    }
    return Common::Error();
}

}  // namespace Driver::detail

// Builds the list in the order the counting needs: this product first, then the others. The
// cleanser passed in is replaced only when all of them were read, so on an error it keeps what it
// held.
Common::Error CreateRegistryCleanser(std::unique_ptr<RegistryCleanser>& cleanser,
                                     const std::u16string& product_dir,
                                     const std::vector<std::u16string>& installed_dirs) {
    auto created = std::make_unique<RegistryCleanserImpl>();
    Common::Error error = LoadInstallInfo(product_dir, false, created->entries());
    if (error.Failed()) return error;
    for (const std::u16string& directory : installed_dirs) {
        // This product must not count as a user of its own values, or none would be deleted. The
        // comparison is by exact text, so product_dir has to be spelt as it is in installed_dirs.
        if (directory == product_dir) continue;
        error = LoadInstallInfo(directory, true, created->entries());
        if (error.Failed()) return error;
    }
    cleanser = std::move(created);
    return Common::Error();
}

// The fake's registry entries of features, their cleanup and the proxy of the command line:
// entries built from and written back to "reg-value" elements as the driver does, applying and
// cleaning recorded.
#include "core/common/safe_assert.h"
#include "core/xml/xml_tag.h"
#include "enterprise/common/strings/utf8.h"
#include "tests/support/driver_services_fake.h"

namespace test_support {

namespace {

std::string Narrow(const std::u16string& text) { return Common::MakeUtf8String(text.c_str()); }

// Deletes nothing: it counts the calls and returns the error the test chose.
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

}  // namespace test_support

using test_support::Fake;

RegistryEntry::RegistryEntry(const Common::XmlTag& element) {
    // Runs parallel to kNames: the index found by name picks the member to fill, so both lists
    // must keep the same order.
    std::u16string RegistryEntry::*const kFields[] = {
        &RegistryEntry::root,  &RegistryEntry::key,       &RegistryEntry::name,
        &RegistryEntry::value, &RegistryEntry::overwrite, &RegistryEntry::type};
    const char* const kNames[] = {"root", "key", "name", "value", "overwrite", "type"};
    for (const Common::XmlTag* child : element.Children) {
        size_t field = 0;
        while (field < 6 && child->Name != kNames[field]) ++field;
        // Has to leave the constructor here, because field is now 6, one past the end of kFields.
        if (field == 6) test_support::ThrowEntryError("Unknown tag name: " + child->Name);
        // A repeated child replaces the earlier value, and an empty one clears it.
        this->*kFields[field] = child->Text.empty() ? std::u16string() : child->Text[0];
        // Checked as soon as the root is read, so an empty root element throws here; the assertion
        // below is reached for a root element that is absent, or for an absent or empty key.
        if (field == 0 && root != u"LOCAL_MACHINE" && root != u"CURRENT_USER")
            test_support::ThrowEntryError("Unknown root value: " + test_support::Narrow(root));
    }
    if (root.empty() || key.empty())
        Common::SafeAssert("!root.empty() && !key.empty()", "registry_entry", 1);
}

// A chosen error is thrown before the entry is recorded, so applied_entries holds just the entries
// that succeeded.
void RegistryEntry::Apply() const {
    if (Fake().apply_error.Failed()) throw Fake().apply_error;
    Fake().applied_entries.push_back(*this);
}

// Writes all six children, empty ones included, under the names the constructor accepts, so an
// entry with a valid root and key can be read back.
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

// The entry is built before the list grows, so a throwing constructor leaves the list unchanged.
void AddRegistryEntryFromXml(RegistryEntryList& list, const Common::XmlTag& element) {
    list.push_back(std::make_unique<RegistryEntry>(element));
}

// The list owns a copy of its own, independent of the entry passed in.
void AddRegistryEntryCopy(RegistryEntryList& list, const RegistryEntry& entry) {
    list.push_back(std::make_unique<RegistryEntry>(entry));
}

Common::Error CreateRegistryCleanser(std::unique_ptr<RegistryCleanser>& cleanser,
                                     const std::u16string& product_dir,
                                     const std::vector<std::u16string>& installed_dirs) {
    // The arguments are kept before the error is looked at, so a test can check them after a
    // failed creation too. On failure the caller's cleanser is not touched.
    Fake().cleanser_product_dir = product_dir;
    Fake().cleanser_installed_dirs = installed_dirs;
    if (Fake().cleanser_create_error.Failed()) return Fake().cleanser_create_error;
    cleanser = std::make_unique<test_support::RecordingCleanser>();
    return Common::Error();
}

const HttpProxySettings* GetProxyOptions() { return Fake().proxy; }

// The registry entries of features: read from and written back to "reg-value" elements, and
// written into the registry.
#include "linux_install/driver/registry_entry.h"

#include <cstdlib>
#include <variant>

#include "core/common/registry/registry_key_tools.h"
#include "core/common/registry/registry_root.h"
#include "core/common/safe_assert.h"
#include "core/xml/xml_tag.h"
#include "enterprise/common/strings/ascii.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/format_message.h"
#include "linux_install/driver/special_dir_placeholders.h"

namespace {

constexpr char kSource[] = "linux_install/driver/registry_entry";
constexpr uint32_t kRegistryEntryError = 0x620001;

constexpr char16_t kLocalMachine[] = u"LOCAL_MACHINE";
constexpr char16_t kCurrentUser[] = u"CURRENT_USER";

struct Field {
    const char* element;
    std::u16string RegistryEntry::*member;
};

// The children of "reg-value", in the order ToXml writes them.
constexpr Field kFields[] = {
    {"root", &RegistryEntry::root},           {"key", &RegistryEntry::key},
    {"name", &RegistryEntry::name},           {"value", &RegistryEntry::value},
    {"overwrite", &RegistryEntry::overwrite}, {"type", &RegistryEntry::type},
};

[[noreturn]] void ThrowEntryError(const char16_t* pattern, const std::u16string& argument,
                                  const Common::ErrorSite& site) {
    const std::u16string text = FormatMessageWithString(pattern, argument);
    throw Common::Error(kRegistryEntryError, text.c_str(), site);
}

void ThrowIfFailed(const Common::Error& error) {
    if (error.Failed()) throw error;
}

// The text as a C decimal integer (leading blanks, a sign, digits; 0 without digits), saturated
// at the 64-bit range and cut to its low 32 bits, so that "-1" gives 0xFFFFFFFF.
uint32_t ParseNumber(const std::u16string& text) {
    const std::unique_ptr<char[]> narrow = Common::UnicodeToAscii(text.c_str());
    const long long number = std::strtoll(narrow.get(), nullptr, 10);
    return static_cast<uint32_t>(static_cast<unsigned long long>(number));
}

// A placeholder that nothing replaced: the whole text in square brackets.
bool IsUnresolvedPlaceholder(const std::u16string& result, const std::u16string& value) {
    return result == value && value.size() >= 3 && value.front() == u'[' && value.back() == u']';
}

void WriteEntry(const RegistryEntry& entry, Common::RegKey& root) {
    std::unique_ptr<Common::RegKey> key;
    ThrowIfFailed(Common::CreateRegistryKeyRecursive(key, root, entry.key));
    if (entry.name.empty()) return;

    std::unique_ptr<Common::RegValue> value;
    if (!key->OpenValue(entry.name.c_str(), value).Failed()) {
        if (entry.overwrite == u"0") return;
    } else {
        ThrowIfFailed(key->CreateValue(entry.name.c_str(), value));
    }
    Common::RegistryValue current;
    ThrowIfFailed(value->GetValue(current));

    if (entry.type == u"number") {
        ThrowIfFailed(value->SetValue(ParseNumber(entry.value)));
        return;
    }
    const auto* current_text = std::get_if<std::u16string>(&current);
    if (current_text == nullptr) return;
    const std::u16string result = ReplaceSpecialDirPlaceholder(entry.value);
    if (IsUnresolvedPlaceholder(result, entry.value)) {
        // A value that holds the bare placeholder was written by an earlier run that could not
        // resolve it either: it names no directory, so it goes.
        if (*current_text == entry.value) ThrowIfFailed(key->DeleteValue(entry.name.c_str()));
        return;
    }
    ThrowIfFailed(value->SetValue(result));
}

}  // namespace

std::unique_ptr<Common::RegKey> OpenRegistryRootByName(
    const std::u16string& root, std::shared_ptr<Common::RegistrySaveStatus> saves) {
    const uintptr_t constant =
        root == kLocalMachine ? Common::HKEY_LOCAL_MACHINE : Common::HKEY_CURRENT_USER;
    std::unique_ptr<Common::RegKey> key;
    ThrowIfFailed(Common::RegistryOpenRootKey(constant, key, std::move(saves)));
    return key;
}

RegistryEntry::RegistryEntry(const Common::XmlTag& element) {
    for (const Common::XmlTag* child : element.Children) {
        const Field* field = nullptr;
        for (const Field& candidate : kFields) {
            if (child->Name == candidate.element) field = &candidate;
        }
        if (field == nullptr)
            ThrowEntryError(u"Unknown tag name: {0}",
                            Common::U16StringFromUtf8(child->Name.c_str()),
                            COMMON_ERROR_SITE(kSource, "RegistryEntry", 120));
        this->*field->member = child->Text.empty() ? std::u16string() : child->Text.front();
        if (field->member == &RegistryEntry::root && root != kLocalMachine && root != kCurrentUser)
            ThrowEntryError(u"Unknown root value: {0}", root,
                            COMMON_ERROR_SITE(kSource, "RegistryEntry", 124));
    }
    if (root.empty() || key.empty())
        Common::SafeAssert("!root.empty() && !key.empty()", kSource, 127);
}

void RegistryEntry::Apply() const {
    const auto saves = std::make_shared<Common::RegistrySaveStatus>();
    WriteEntry(*this, *OpenRegistryRootByName(root, saves));
    // Every handle of the tree is gone: its changed file has been saved, or the save failed.
    ThrowIfFailed(saves->GetError());
}

std::unique_ptr<Common::XmlTag> RegistryEntry::ToXml() const {
    auto element = std::make_unique<Common::XmlTag>("reg-value");
    for (const Field& field : kFields) {
        auto child = std::make_unique<Common::XmlTag>(field.element);
        child->Text.front() = this->*field.member;
        element->InsertChildAtText(element->Text.end(), child.release());
    }
    return element;
}

void AddRegistryEntryFromXml(RegistryEntryList& list, const Common::XmlTag& element) {
    auto entry = std::make_unique<RegistryEntry>(element);
    list.push_back(std::move(entry));
}

void AddRegistryEntryCopy(RegistryEntryList& list, const RegistryEntry& entry) {
    list.push_back(std::make_unique<RegistryEntry>(entry));
}

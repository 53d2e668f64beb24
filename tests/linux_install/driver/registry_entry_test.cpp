// The registry entries of features against the real registry in a private system directory: how
// an entry is read from its "reg-value" element, written back, and written into the registry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "core/xml/xml_tag.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/special_dir_placeholders.h"
#include "linux_install/driver/special_dir_placeholders_detail.h"
#include "tests/core/common/registry/registry_test_root.h"
#include "tests/support/assert_capture.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/xml_trees.h"

namespace {

using registry_test::SystemDirectory;
using Value = std::optional<Common::RegistryValue>;

constexpr char16_t kKey[] = u"Software\\Veltran\\Keepwell\\Settings";
constexpr char16_t kName[] = u"Value";

std::string Utf8(const std::u16string& text) { return Common::MakeUtf8String(text.c_str()); }

// The entry of a "reg-value" element holding `children`.
RegistryEntry EntryOf(const std::string& children) {
    // The tree is destroyed on return, so the entry has to hold its own copies of the texts.
    const test_support::XmlTree tree =
        test_support::ParseXml("<reg-value>" + children + "</reg-value>");
    return RegistryEntry(*tree);
}

// Fills the fields directly, without the XML reading and its checks. By default the entry is a
// string that may replace an existing one, as an empty `overwrite` does not protect the old value.
RegistryEntry Entry(const std::u16string& value, const std::u16string& type = u"string",
                    const std::u16string& overwrite = u"") {
    RegistryEntry entry;
    entry.root = u"LOCAL_MACHINE";
    entry.key = kKey;
    entry.name = kName;
    entry.value = value;
    entry.overwrite = overwrite;
    entry.type = type;
    return entry;
}

// Gives no value for any failure, so a missing key and a missing value look alike.
Value ReadValue(const char16_t* key = kKey, const char16_t* name = kName) {
    Common::RegistryValue value;
    if (Common::RegistryGetValue(Common::HKEY_LOCAL_MACHINE, key, name, value).Failed())
        return std::nullopt;
    return value;
}

// Includes the type, so that the number 42 and the string "42" compare as different, and makes
// failed comparisons readable.
std::string Describe(const Value& value) {
    if (!value) return "(missing)";
    const auto [type, data] = Common::Serialize(*value);
    return Utf8(type) + " " + Utf8(data);
}

class RegistryEntryTest : public testing::Test {
protected:
    // The registered placeholders belong to the process and not to the fixture, so they are
    // dropped after each test.
    ~RegistryEntryTest() override { Driver::detail::ForgetSpecialDirPlaceholdersForTesting(); }

    test_support::FakeDriverScope scope_;
    SystemDirectory system_;
};

TEST_F(RegistryEntryTest, AppliesEachRuleOfTheEntry) {
    const Common::RegistryValue kString = std::u16string(u"old");
    struct Case {
        const char* name;
        RegistryEntry entry;
        Value existing;
        bool placeholders;
        Value expected;
    };
    // Numbers keep the low 32 bits of a 64-bit value: "-1" gives 0xFFFFFFFF. Text past the range
    // is first held at the nearest limit: 0x7FFFFFFFFFFFFFFF leaves 0xFFFFFFFF and
    // 0x8000000000000000 leaves 0. An unknown "[Other]" removes a value equal to itself, keeps
    // another text and writes an empty string where nothing was. Only `overwrite` "0" protects an
    // existing value, yet a string entry leaves a number or bytes alone in any case, while a
    // number entry does replace a string.
    const Case kCases[] = {
        {"number", Entry(u"42", u"number"), {}, false, uint32_t{42}},
        {"number without digits", Entry(u"abc", u"number"), {}, false, uint32_t{0}},
        {"negative number", Entry(u"-1", u"number"), {}, false, uint32_t{0xFFFFFFFF}},
        {"blanks and a sign", Entry(u"  +7x", u"number"), {}, false, uint32_t{7}},
        {"past the 64-bit range",
         Entry(u"99999999999999999999", u"number"),
         {},
         false,
         uint32_t{0xFFFFFFFF}},
        {"below the 64-bit range",
         Entry(u"-99999999999999999999", u"number"),
         {},
         false,
         uint32_t{0}},
        {"the type in another case is a string",
         Entry(u"42", u"Number"),
         {},
         false,
         std::u16string(u"42")},
        {"a number replaces a string", Entry(u"5", u"number"), kString, false, uint32_t{5}},
        {"placeholder registered",
         Entry(u"[CommonAppDataFolder]Veltran\\Data"),
         {},
         true,
         std::u16string(u"/var/lib/Veltran/Data")},
        {"placeholder not registered",
         Entry(u"[CommonAppDataFolder]Veltran\\Data"),
         {},
         false,
         std::u16string(u"[CommonAppDataFolder]Veltran\\Data")},
        {"backslash without placeholder", Entry(u"C:\\dir"), {}, true, std::u16string(u"C:\\dir")},
        {"unknown placeholder over itself", Entry(u"[Other]"), std::u16string(u"[Other]"), true,
         std::nullopt},
        {"unknown placeholder over another text", Entry(u"[Other]"), kString, true, kString},
        {"unknown placeholder over nothing", Entry(u"[Other]"), {}, true, std::u16string()},
        {"two brackets", Entry(u"[]"), {}, false, std::u16string(u"[]")},
        {"kept string", Entry(u"new", u"string", u"0"), kString, false, kString},
        {"kept number", Entry(u"new", u"string", u"0"), uint32_t{7}, false, uint32_t{7}},
        {"kept number under a number entry", Entry(u"9", u"number", u"0"), uint32_t{7}, false,
         uint32_t{7}},
        {"nothing to keep", Entry(u"new", u"string", u"0"), {}, false, std::u16string(u"new")},
        {"overwrite 1", Entry(u"new", u"string", u"1"), kString, false, std::u16string(u"new")},
        {"overwrite empty", Entry(u"new", u"string", u""), kString, false, std::u16string(u"new")},
        {"overwrite false", Entry(u"new", u"string", u"false"), kString, false,
         std::u16string(u"new")},
        {"string over a number", Entry(u"new"), uint32_t{7}, false, uint32_t{7}},
        {"string over bytes", Entry(u"new"), std::vector<uint8_t>{1, 2}, false,
         std::vector<uint8_t>{1, 2}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A private registry for each case, on top of the fixture's own, so that no value from an
        // earlier case counts as existing.
        SystemDirectory system;
        // Forgotten first, because a case with `placeholders` false would otherwise still see
        // those registered by an earlier one.
        Driver::detail::ForgetSpecialDirPlaceholdersForTesting();
        if (c.placeholders) RegisterSpecialDirPlaceholders();
        if (c.existing) {
            ASSERT_FALSE(
                Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, kKey, kName, *c.existing)
                    .Failed());
        }
        c.entry.Apply();
        EXPECT_EQ(Describe(ReadValue()), Describe(c.expected));
    }
}

TEST_F(RegistryEntryTest, AnEntryWithoutNameOnlyMakesItsKey) {
    RegistryEntry entry = Entry(u"ignored");
    entry.name.clear();
    entry.Apply();
    std::unique_ptr<Common::RegKey> key;
    ASSERT_FALSE(Common::RegistryOpenKey(Common::HKEY_LOCAL_MACHINE, kKey, key).Failed());
    // The key holds no value whatsoever: the text "ignored" was not stored under an empty name
    // either.
    EXPECT_EQ(key->EnumValues()->IsValid(), false);
}

TEST_F(RegistryEntryTest, AFailedSaveIsThrown) {
    // The save of the key file "Keepwell" writes "Keepwell.config.tmp" first: a directory there
    // makes it fail.
    ASSERT_EQ(mkdir(system_.Join("Keepwell.config.tmp").c_str(), 0755), 0);
    try {
        Entry(u"new").Apply();
        // Reached only if `Apply` returns normally, which would mean that the failed save was
        // swallowed.
        ADD_FAILURE() << "no error";
    } catch (const Common::Error& error) {
        EXPECT_TRUE(error.Failed());
    }
    // The new value must not be readable after the error, so a failed save does not leave it
    // behind in memory.
    EXPECT_EQ(Describe(ReadValue()), "(missing)");
}

TEST_F(RegistryEntryTest, PlaceholdersAreRegisteredOnce) {
    RegisterSpecialDirPlaceholders();
    RegisterSpecialDirPlaceholders();
    // The replacement ends in a slash, so the text after a placeholder follows it without a
    // separator: "[CommonAppDataFolder]Veltran" becomes "/var/lib/Veltran".
    const std::map<std::string, std::string> kExpected = {{"[CommonAppDataFolder]", "/var/lib/"}};
    EXPECT_EQ(Driver::detail::GetSpecialDirPlaceholdersForTesting(), kExpected);
    // The placeholder need not stand at the start. Only its first occurrence is replaced, and the
    // backslash in the text becomes a slash along with it.
    EXPECT_EQ(ReplaceSpecialDirPlaceholder(u"x[CommonAppDataFolder]a\\b[CommonAppDataFolder]"),
              u"x/var/lib/a/b[CommonAppDataFolder]");
}

TEST_F(RegistryEntryTest, ReadsTheChildrenOfTheElement) {
    // The children may come in any order, and the last one of a name wins: "Later" replaces "K",
    // and the closing empty name element clears "N".
    const RegistryEntry entry = EntryOf(
        "<type>number</type><value>7</value><name>N</name><key>K</key><key>Later</key>"
        "<root>CURRENT_USER</root><overwrite>0</overwrite><name/>");
    EXPECT_EQ(entry.root, u"CURRENT_USER");
    EXPECT_EQ(entry.key, u"Later");
    EXPECT_EQ(entry.name, u"");
    EXPECT_EQ(entry.value, u"7");
    EXPECT_EQ(entry.overwrite, u"0");
    EXPECT_EQ(entry.type, u"number");
}

TEST_F(RegistryEntryTest, RefusesUnknownChildrenAndRoots) {
    struct Case {
        std::string children;
        std::string text;
    };
    // Root names must match exactly: neither the prefix "HKEY_" nor lower case is accepted. An
    // unknown child is an error even when root and key are good.
    const Case kCases[] = {
        {"<root>LOCAL_MACHINE</root><key>K</key><comment>x</comment>", "Unknown tag name: comment"},
        {"<root>HKEY_LOCAL_MACHINE</root><key>K</key>", "Unknown root value: HKEY_LOCAL_MACHINE"},
        {"<root>local_machine</root><key>K</key>", "Unknown root value: local_machine"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.children);
        RegistryEntryList list;
        const test_support::XmlTree tree =
            test_support::ParseXml("<reg-value>" + c.children + "</reg-value>");
        try {
            // The constructor throws before anything is added, so the list must still be empty
            // after the handler.
            AddRegistryEntryFromXml(list, *tree);
            ADD_FAILURE() << "no error";
        } catch (const Common::Error& error) {
            EXPECT_EQ(error.GetCode(), 0x620001u);
            EXPECT_EQ(Utf8(error.GetText()), c.text);
            EXPECT_STREQ(error.GetHead()->function, "RegistryEntry");
        }
        EXPECT_TRUE(list.empty());
    }
}

TEST_F(RegistryEntryTest, ReportsAMissingRootOrKey) {
    // An empty key element counts the same as a missing one.
    for (const char* children :
         {"<key>K</key>", "<root>LOCAL_MACHINE</root>", "<root>LOCAL_MACHINE</root><key/>"}) {
        SCOPED_TRACE(children);
        // A new capture for each case keeps the count at one report. The construction goes on
        // after the report; it does not throw as an unknown root does.
        test_support::AssertCapture asserts;
        const RegistryEntry entry = EntryOf(children);
        ASSERT_EQ(asserts.Reports().size(), 1u);
        EXPECT_NE(asserts.Reports()[0].find("Assertion failed: !root.empty() && !key.empty()"),
                  std::string::npos);
    }
    // The counterpart: an entry with nothing but root and key is complete and reports nothing.
    test_support::AssertCapture asserts;
    EntryOf("<root>LOCAL_MACHINE</root><key>K</key>");
    EXPECT_TRUE(asserts.Reports().empty());
}

TEST_F(RegistryEntryTest, WritesSixChildrenThatReadBackEqual) {
    // Name, overwrite and type are left out here. The written element still has all six children,
    // with empty texts for the first two and the default "string" for the type.
    const RegistryEntry entry =
        EntryOf("<root>LOCAL_MACHINE</root><key>K\\L</key><value>v</value>");
    const std::unique_ptr<Common::XmlTag> element = entry.ToXml();
    EXPECT_EQ(test_support::DescribeTree(element.get()),
              "reg-value[\"\" root[\"LOCAL_MACHINE\"] \"\" key[\"K\\u005CL\"] \"\" name[\"\"] \"\" "
              "value[\"v\"] \"\" overwrite[\"\"] \"\" type[\"string\"] \"\"]");
    const RegistryEntry back(*element);
    // Goes through the fields by pointers to members, so a field added to the entry has to be
    // added to this list to be compared.
    for (auto member : {&RegistryEntry::root, &RegistryEntry::key, &RegistryEntry::name,
                        &RegistryEntry::value, &RegistryEntry::overwrite, &RegistryEntry::type})
        EXPECT_EQ(back.*member, entry.*member);
}

}  // namespace

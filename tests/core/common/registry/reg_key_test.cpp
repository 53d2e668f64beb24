// Keys and values through Common::RegKey and Common::RegValue: opening, creating, deleting and
// listing, every error with its named parameter, removed objects, iterators after changes.
#include "core/common/registry/reg_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common/registry/registry_errors.h"
#include "core/common/registry/registry_helpers.h"
#include "core/xml/xml.h"
#include "tests/core/common/registry/registry_test_root.h"
#include "tests/support/assert_capture.h"
#include "tests/support/error_expect.h"

namespace {

using Common::RegistryValue;
using Common::RegKey;
using Common::RegValue;
using registry_test::N;
using registry_test::WideParameter;
using test_support::ErrorIs;

constexpr char kSource[] = "core/common/registry/reg_key_impl";

// A fresh fixture is built for each test, so whatever a test writes under the system directory or
// opens below the mount starts from nothing.
class RegKeyTest : public ::testing::Test {
protected:
    // Software\Veltran\Global, a key whose file holds two values and two subkeys.
    std::unique_ptr<RegKey> OpenGlobal() {
        std::unique_ptr<RegKey> global;
        // CreateSubkey opens Global when its file is there and makes a new key when it is not, so
        // this serves tests both with and without WriteGlobal. The check is EXPECT because the
        // ASSERT macros of googletest need a function that returns void; a failure is recorded and
        // the pointer is still handed back.
        EXPECT_FALSE(mount_->CreateSubkey(u"Global", global).Failed());
        return global;
    }
    // Call this before OpenGlobal, so that the key is loaded from the file. Values and subkeys
    // alternate on purpose (Str, Alpha, Num, Gamma): the listing test can then tell order within
    // each sort from order in the file as a whole. Beta lies below Alpha, which gives the deletion
    // tests a key that is not empty.
    void WriteGlobal() {
        system_.dir().WriteFile(
            "Global.config",
            "<registry name=\"Global\"><value name=\"Str\" type=\"TString\">\"text\"</value>"
            "<key name=\"Alpha\"><key name=\"Beta\"/></key>"
            "<value name=\"Num\" type=\"Tdword\">\"7\"</value><key name=\"Gamma\"/></registry>");
    }
    static std::string NameOf(RegKey& key) {
        std::u16string name;
        EXPECT_FALSE(key.GetName(name).Failed());
        return N(name);
    }
    static std::string NameOf(RegValue& value) {
        std::u16string name;
        EXPECT_FALSE(value.GetName(name).Failed());
        return N(name);
    }
    // A null iterator, which a removed key returns, ends the loop at once and gives the same empty
    // list as a key without subkeys. Tests that must tell the two apart compare EnumKeys with null
    // themselves.
    static std::vector<std::string> Keys(RegKey& key) {
        std::vector<std::string> names;
        auto it = key.EnumKeys();
        for (; it != nullptr && it->IsValid(); it->Next()) names.push_back(NameOf(*it->Open()));
        return names;
    }
    static std::vector<std::string> Values(RegKey& key) {
        std::vector<std::string> names;
        auto it = key.EnumValues();
        for (; it != nullptr && it->IsValid(); it->Next()) names.push_back(NameOf(*it->Open()));
        return names;
    }

    // Keep this above mount_: members are built in order and destroyed in reverse, so the
    // directory is set up before the mount is opened and goes only after the mount is released.
    registry_test::SystemDirectory system_;
    std::unique_ptr<RegKey> mount_ = registry_test::OpenMachineMount();
};

TEST_F(RegKeyTest, PathsMatchWithoutCaseAndNamesStayAsWritten) {
    system_.dir().WriteFile("Global.config", "<registry name=\"Global\"/>");
    std::unique_ptr<RegKey> global = OpenGlobal();
    std::unique_ptr<RegKey> beta;
    // One call makes both Alpha and Beta, and the backslash at the end of the path adds no further
    // key: the object returned is Beta.
    ASSERT_FALSE(global->CreateSubkey(u"Alpha\\Beta\\", beta).Failed());
    EXPECT_EQ(NameOf(*beta), "Beta");
    std::unique_ptr<RegKey> found;
    // Every part of the path differs in case from the stored one, yet the name that comes back is
    // the one given at creation, not the one used in the lookup.
    ASSERT_FALSE(mount_->OpenSubkey(u"GLOBAL\\alpha\\BETA", found).Failed());
    EXPECT_EQ(NameOf(*found), "Beta");
    // The two objects share one entry: a value set through one is read through the other.
    std::unique_ptr<RegValue> set;
    ASSERT_FALSE(beta->CreateValue(u"Port", set).Failed());
    ASSERT_FALSE(set->SetValue(RegistryValue(uint32_t{8080})).Failed());
    std::unique_ptr<RegValue> read;
    ASSERT_FALSE(found->OpenValue(u"PORT", read).Failed());
    RegistryValue value;
    ASSERT_FALSE(read->GetValue(value).Failed());
    EXPECT_EQ(value, RegistryValue(uint32_t{8080}));
    EXPECT_EQ(NameOf(*read), "Port");
}

TEST_F(RegKeyTest, CreatingOpensWhatExistsUnchanged) {
    WriteGlobal();
    std::unique_ptr<RegKey> global = OpenGlobal();
    std::unique_ptr<RegKey> alpha;
    ASSERT_FALSE(global->CreateSubkey(u"ALPHA", alpha).Failed());
    EXPECT_EQ(NameOf(*alpha), "Alpha");
    // Beta is still below Alpha, so creating a key that exists has opened it with its content and
    // not put an empty one in its place.
    EXPECT_EQ(Keys(*alpha), std::vector<std::string>{"Beta"});
    std::unique_ptr<RegValue> existing;
    // The lookup for num finds Num, and its 7 from the file is untouched by the create call.
    ASSERT_FALSE(global->CreateValue(u"num", existing).Failed());
    RegistryValue value;
    ASSERT_FALSE(existing->GetValue(value).Failed());
    EXPECT_EQ(value, RegistryValue(uint32_t{7}));

    std::unique_ptr<RegValue> fresh;
    ASSERT_FALSE(global->CreateValue(u"Fresh", fresh).Failed());
    ASSERT_FALSE(fresh->GetValue(value).Failed());
    // A new value can be read before anything is set; it starts as an empty string.
    EXPECT_EQ(value, RegistryValue(std::u16string()));
    // 2 to the power of 40 does not fit in 32 bits, and setting it also changes the type from
    // string to qword.
    ASSERT_FALSE(fresh->SetValue(RegistryValue(uint64_t{1} << 40)).Failed());
    ASSERT_FALSE(fresh->GetValue(value).Failed());
    EXPECT_EQ(value.index(), Common::kRegistryQword);
    // A value that does not read leaves the caller's variable alone.
    system_.dir().WriteFile("Bad.config",
                            "<registry name=\"Bad\"><value name=\"n\" type=\"Tdword\">\"x\"</value>"
                            "<value name=\"t\" type=\"tstring\">\"x\"</value></registry>");
    std::unique_ptr<RegKey> bad;
    ASSERT_FALSE(mount_->OpenSubkey(u"Bad", bad).Failed());
    // The value n has text that is no number for its type, and t has its type name in lower case
    // where the readable files use TString. So type names, unlike key and value names, are matched
    // with case. Both values still open; the failure comes only when the content is read.
    for (const char16_t* name : {u"n", u"t"}) {
        std::unique_ptr<RegValue> broken;
        ASSERT_FALSE(bad->OpenValue(name, broken).Failed());
        RegistryValue kept(std::u16string(u"kept"));
        EXPECT_TRUE(broken->GetValue(kept).Failed());
        EXPECT_EQ(kept, RegistryValue(std::u16string(u"kept")));
    }
}

TEST_F(RegKeyTest, MissingEntriesFailWithTheNameTheCallerPassed) {
    WriteGlobal();
    std::unique_ptr<RegKey> global = OpenGlobal();
    std::unique_ptr<RegKey> key;
    std::unique_ptr<RegValue> value;
    struct Case {
        const char* what;
        Common::Error error;
        uint32_t code;
        uint32_t message;
        const char* function;
        int line;
        const char* parameter;
        std::u16string name;
    };
    // The calls run here, in the order of the list, while the array is being filled; the loop
    // below only inspects the stored errors. Lookups respect the sort of entry: Str exists but is
    // a value, so it is no key to delete, and Alpha exists but is a key, so it is no value to
    // open. DeleteSubkeyTree reports the same function and line as DeleteSubkey.
    const Case kCases[] = {
        {"OpenSubkey", global->OpenSubkey(u"Alpha\\Missing\\x", key), 0xBE0081, 3765, "OpenSubkey",
         160, "Key", u"Alpha\\Missing\\x"},
        {"DeleteSubkey", global->DeleteSubkey(u"nothing"), 0xBE0081, 3765, "DeleteSubkey", 172,
         "Key", u"nothing"},
        {"DeleteSubkeyTree", global->DeleteSubkeyTree(u"Str"), 0xBE0081, 3765, "DeleteSubkey", 172,
         "Key", u"Str"},
        {"OpenValue", global->OpenValue(u"Alpha", value), 0xBE0082, 3766, "OpenValue", 115, "Value",
         u"Alpha"},
        {"DeleteValue", global->DeleteValue(u"Gone"), 0xBE0082, 3766, "DeleteValue", 128, "Value",
         u"Gone"},
        {"CreateValue", global->CreateValue(u"a\\b", value), 0xBE0080, 3721, "CreateValue", 95,
         "Value", u"a\\b"},
    };
    for (const Case& c : kCases) {
        EXPECT_TRUE(ErrorIs(c.error, {c.code, c.message, kSource, c.function, c.line})) << c.what;
        // The parameter carries the whole path as passed, Alpha\Missing\x, and not just Missing,
        // the first part that could not be found.
        EXPECT_EQ(WideParameter(c.error, c.parameter), c.name) << c.what;
        EXPECT_EQ(WideParameter(c.error, "$module"), u"(none)") << c.what;
        const Common::ErrorInfo* head = c.error.GetHead();
        // Comparing the full list of names, not only looking up the two, also fails the test when
        // an error gains a parameter or changes their order.
        EXPECT_EQ(std::string(head->ops->GetParameterNames(head)),
                  std::string(c.parameter) + ",$module")
            << c.what;
    }
    // The same two variables went through several failing calls, so a failed open or create leaves
    // the caller's pointer null.
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(value, nullptr);
    // Nothing was created on the way.
    EXPECT_EQ(Values(*global), (std::vector<std::string>{"Str", "Num"}));
}

TEST_F(RegKeyTest, ListingGivesEachSortInFileOrder) {
    WriteGlobal();
    std::unique_ptr<RegKey> global = OpenGlobal();
    EXPECT_EQ(Keys(*global), (std::vector<std::string>{"Alpha", "Gamma"}));
    EXPECT_EQ(Values(*global), (std::vector<std::string>{"Str", "Num"}));
    auto keys = global->EnumKeys();
    ASSERT_TRUE(keys->IsValid());
    // A new iterator already stands on the first entry; no Next is needed before the first open.
    EXPECT_EQ(NameOf(*keys->OpenCurrent()), "Alpha");
    auto values = global->EnumValues();
    EXPECT_EQ(NameOf(*values->OpenCurrent()), "Str");
    // The predefined keys list their mount tree; a mount lists its files.
    std::unique_ptr<RegKey> root;
    ASSERT_FALSE(Common::RegistryOpenRootKey(Common::HKEY_LOCAL_MACHINE, root).Failed());
    EXPECT_EQ(Keys(*root), std::vector<std::string>{"Software"});
    EXPECT_EQ(Values(*root), std::vector<std::string>{});
    // Global was never created in this test beyond its file: the mount shows Global.config as the
    // key Global.
    EXPECT_EQ(Keys(*mount_), std::vector<std::string>{"Global"});
}

TEST_F(RegKeyTest, PredefinedKeysAndMountsRefuseWhatTheyCannotHold) {
    std::unique_ptr<RegKey> root;
    ASSERT_FALSE(Common::RegistryOpenRootKey(Common::HKEY_LOCAL_MACHINE, root).Failed());
    std::unique_ptr<RegKey> key;
    std::unique_ptr<RegValue> value;
    EXPECT_EQ(root->CreateSubkey(u"Other", key).GetCode(), 0xBE0060u);
    EXPECT_EQ(root->CreateValue(u"v", value).GetCode(), 0xBE0060u);
    EXPECT_EQ(root->DeleteSubkey(u"Software").GetCode(), 0xBE0060u);
    EXPECT_EQ(mount_->CreateValue(u"v", value).GetCode(), 0xBE0060u);
    // A mount does hold subkeys, so here it is the name that is refused, with the code that
    // CreateValue gives for a\b, and not the code for an operation the key does not support.
    EXPECT_EQ(mount_->CreateSubkey(u"a/b", key).GetCode(), 0xBE0080u);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(value, nullptr);
}

// Predefined keys and mounts cannot be deleted: what is open below them stays usable and is
// saved.
TEST_F(RegKeyTest, ARefusedDeletionLeavesWhatIsOpenBelowAlone) {
    std::unique_ptr<RegKey> root;
    ASSERT_FALSE(Common::RegistryOpenRootKey(Common::HKEY_LOCAL_MACHINE, root).Failed());
    std::unique_ptr<RegKey> global;
    ASSERT_FALSE(root->CreateSubkey(u"Software\\Veltran\\Global", global).Failed());
    std::unique_ptr<RegValue> value;
    ASSERT_FALSE(global->CreateValue(u"unsaved", value).Failed());
    ASSERT_FALSE(value->SetValue(RegistryValue(std::u16string(u"kept"))).Failed());
    std::unique_ptr<RegKey> software;
    ASSERT_FALSE(root->OpenSubkey(u"Software", software).Failed());
    // Two levels are tried: Software, which is part of the predefined tree, and Veltran below it,
    // which is the mount itself. The listing after it shows that neither attempt removed anything
    // on its way to the error.
    EXPECT_EQ(root->DeleteSubkey(u"Software").GetCode(), 0xBE0060u);
    EXPECT_EQ(software->DeleteSubkeyTree(u"Veltran").GetCode(), 0xBE0060u);
    EXPECT_EQ(Keys(*software), (std::vector<std::string>{"Veltran", "Policies"}));
    EXPECT_EQ(Values(*global), std::vector<std::string>{"unsaved"});
    std::unique_ptr<RegKey> sub;
    EXPECT_FALSE(global->CreateSubkey(u"Sub", sub).Failed());
    // The test lets go of every object it opened before it reads the value back, since changes are
    // written on release. The helper then has to open Global anew instead of finding a key this
    // test still holds.
    sub.reset();
    value.reset();
    global.reset();
    software.reset();
    root.reset();
    RegistryValue saved;
    ASSERT_FALSE(Common::RegistryGetValue(Common::HKEY_LOCAL_MACHINE, u"Software\\Veltran\\Global",
                                          u"unsaved", saved)
                     .Failed());
    EXPECT_EQ(saved, RegistryValue(std::u16string(u"kept")));
}

// A path of n keys below a top-level key.
std::u16string DeepPath(int n) {
    std::u16string path = u"k";
    // The first key is already in the path, so the loop adds n - 1 more: 3 gives k\k\k. Anything
    // below 1 still gives the single k.
    for (int i = 1; i < n; ++i) path += u"\\k";
    return path;
}

// Keys and values go only as deep as a saved file can be read back (the top-level key is the
// file's root element), and no depth of the tree is too deep for releasing it.
TEST_F(RegKeyTest, EntriesDeeperThanAFileCanBeReadBackAreRefused) {
    // The top-level key Global is the root element and uses up one level, which leaves
    // kMaxXmlDepth - 1 levels for the keys below it.
    constexpr int kDeepest = Common::kMaxXmlDepth - 1;
    {
        std::unique_ptr<RegKey> global = OpenGlobal();
        std::unique_ptr<RegKey> deepest;
        ASSERT_FALSE(global->CreateSubkey(DeepPath(kDeepest).c_str(), deepest).Failed());
        std::unique_ptr<RegKey> key;
        std::unique_ptr<RegValue> value;
        EXPECT_TRUE(
            ErrorIs(deepest->CreateSubkey(u"k", key),
                    {0xBE0080, 3721, "core/common/registry/tag_item", "CreateSubitem", 100}));
        // A value is an element of its own and needs a level just as a subkey does, so the deepest
        // key can hold neither.
        EXPECT_EQ(deepest->CreateValue(u"v", value).GetCode(), 0xBE0080u);
        std::unique_ptr<RegKey> above;
        // One key higher there is room for exactly one more level: the root element, kDeepest - 1
        // keys and the value add up to kMaxXmlDepth.
        ASSERT_FALSE(global->OpenSubkey(DeepPath(kDeepest - 1).c_str(), above).Failed());
        ASSERT_FALSE(above->CreateValue(u"v", value).Failed());
        ASSERT_FALSE(value->SetValue(RegistryValue(uint32_t{7})).Failed());
        // A path far over the limit fails with the same code as one that is a single level too
        // long, and gives no key back.
        EXPECT_EQ(global->CreateSubkey(DeepPath(200000).c_str(), key).GetCode(), 0xBE0080u);
        EXPECT_EQ(key, nullptr);
    }
    // The block above has released its objects, so this read checks that a value at the very limit
    // survives the way through the file.
    RegistryValue read;
    const std::u16string path = u"Software\\Veltran\\Global\\" + DeepPath(kDeepest - 1);
    ASSERT_FALSE(
        Common::RegistryGetValue(Common::HKEY_LOCAL_MACHINE, path.c_str(), u"v", read).Failed());
    EXPECT_EQ(read, RegistryValue(uint32_t{7}));
    std::unique_ptr<RegKey> deepest;
    // The temporary Global key lives until the end of this statement, long enough for the lookup.
    // The deepest key was saved as well, though it holds nothing.
    EXPECT_FALSE(OpenGlobal()->OpenSubkey(DeepPath(kDeepest).c_str(), deepest).Failed());
}

TEST_F(RegKeyTest, ObjectsOfADeletedKeyBehaveAsRemoved) {
    WriteGlobal();
    std::unique_ptr<RegKey> global = OpenGlobal();
    std::unique_ptr<RegKey> alpha;
    ASSERT_FALSE(global->OpenSubkey(u"Alpha", alpha).Failed());
    std::unique_ptr<RegKey> beta;
    ASSERT_FALSE(alpha->OpenSubkey(u"Beta", beta).Failed());
    std::unique_ptr<RegValue> value;
    ASSERT_FALSE(beta->CreateValue(u"v", value).Failed());
    // Alpha still has a subkey, and DeleteSubkey takes it all the same, along with Beta and the
    // value that is open below it.
    ASSERT_FALSE(global->DeleteSubkey(u"alpha").Failed());
    EXPECT_EQ(Keys(*global), std::vector<std::string>{"Gamma"});

    // Alpha was deleted by name and Beta only went with it; both must behave alike. Names stay
    // readable, enumeration gives null, lookups and deletions fail as if the entry were missing,
    // and creation has a code of its own, 0xBE0064.
    for (RegKey* removed : {alpha.get(), beta.get()}) {
        EXPECT_EQ(NameOf(*removed), removed == alpha.get() ? "Alpha" : "Beta");
        EXPECT_EQ(removed->EnumKeys(), nullptr);
        EXPECT_EQ(removed->EnumValues(), nullptr);
        std::unique_ptr<RegKey> key;
        std::unique_ptr<RegValue> entry;
        EXPECT_EQ(removed->OpenSubkey(u"Beta", key).GetCode(), 0xBE0081u);
        EXPECT_EQ(removed->DeleteSubkey(u"Beta").GetCode(), 0xBE0081u);
        EXPECT_EQ(removed->DeleteSubkeyTree(u"Beta").GetCode(), 0xBE0081u);
        EXPECT_EQ(removed->OpenValue(u"v", entry).GetCode(), 0xBE0082u);
        EXPECT_EQ(removed->DeleteValue(u"v").GetCode(), 0xBE0082u);
        EXPECT_EQ(removed->CreateSubkey(u"New", key).GetCode(), 0xBE0064u);
        EXPECT_EQ(removed->CreateValue(u"New", entry).GetCode(), 0xBE0064u);
    }
    // The value object outlives its entry too: reading fails and leaves the variable at 1, writing
    // fails, and the name can still be asked for.
    RegistryValue kept(uint32_t{1});
    EXPECT_TRUE(ErrorIs(value->GetValue(kept),
                        {0xBE0062, 3723, "core/common/registry/reg_value_impl", "GetValue", 24}));
    EXPECT_EQ(kept, RegistryValue(uint32_t{1}));
    EXPECT_TRUE(ErrorIs(value->SetValue(kept),
                        {0xBE0062, 3723, "core/common/registry/reg_value_impl", "SetValue", 33}));
    EXPECT_EQ(NameOf(*value), "v");
}

TEST_F(RegKeyTest, DeletingValuesAndKeysTakesTheirContent) {
    WriteGlobal();
    {
        std::unique_ptr<RegKey> global = OpenGlobal();
        std::unique_ptr<RegValue> open;
        ASSERT_FALSE(global->OpenValue(u"str", open).Failed());
        ASSERT_FALSE(global->DeleteValue(u"STR").Failed());
        RegistryValue value;
        // Deleting by a different spelling hits the entry that open refers to, so the object is
        // cut off from its content at once, not only after a save.
        EXPECT_EQ(open->GetValue(value).GetCode(), 0xBE0062u);
        ASSERT_FALSE(global->DeleteSubkeyTree(u"Alpha").Failed());
        EXPECT_EQ(Values(*global), std::vector<std::string>{"Num"});
        EXPECT_EQ(Keys(*global), std::vector<std::string>{"Gamma"});
    }
    // The key was released at the end of the block, so the file now holds what was left. Str and
    // the tree of Alpha are gone, and Gamma, which has no content, is written as an empty element.
    EXPECT_EQ(test_support::ReadFileOrDie(system_.Join("Global.config")),
              "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
              "<registry name=\"Global\">\r\n"
              "\t<value name=\"Num\" type=\"Tdword\">\"7\"</value>\r\n"
              "\t<key name=\"Gamma\" />\r\n"
              "</registry>\r\n");
    // A top-level key goes with its file.
    ASSERT_FALSE(mount_->DeleteSubkey(u"global").Failed());
    EXPECT_EQ(access(system_.Join("Global.config").c_str(), F_OK), -1);
}

TEST_F(RegKeyTest, IteratorsSurviveChangesOfTheirKey) {
    WriteGlobal();
    std::unique_ptr<RegKey> global = OpenGlobal();
    auto keys = global->EnumKeys();
    auto values = global->EnumValues();
    // Both iterators must stand on an entry, Alpha and Str, before these are deleted; otherwise
    // the rest would only test iterators that are already at their end.
    ASSERT_TRUE(keys->IsValid());
    ASSERT_TRUE(values->IsValid());
    // Every entry before and under the iterators goes, new ones come.
    ASSERT_FALSE(global->DeleteSubkey(u"Alpha").Failed());
    ASSERT_FALSE(global->DeleteValue(u"Str").Failed());
    ASSERT_FALSE(global->DeleteValue(u"Num").Failed());
    ASSERT_FALSE(global->DeleteSubkey(u"Gamma").Failed());
    // The first round steps off a deleted entry, the later ones call Next on an iterator that has
    // already ended; both must be harmless.
    for (int i = 0; i < 3; ++i) {
        keys->Next();
        values->Next();
        EXPECT_FALSE(keys->IsValid());
        EXPECT_FALSE(values->IsValid());
        EXPECT_EQ(keys->Open(), nullptr);
        EXPECT_EQ(values->Open(), nullptr);
    }
    std::unique_ptr<RegKey> added;
    ASSERT_FALSE(global->CreateSubkey(u"Added", added).Failed());
    auto fresh = global->EnumKeys();
    ASSERT_TRUE(fresh->IsValid());
    ASSERT_FALSE(global->DeleteSubkey(u"Added").Failed());
    // The entry under the iterator is gone but Next has not been called yet: Open gives null
    // instead of a removed key.
    EXPECT_EQ(fresh->Open(), nullptr);
    fresh->Next();
    EXPECT_FALSE(fresh->IsValid());
    // A removed key's iterator lists nothing any more.
    ASSERT_FALSE(global->CreateSubkey(u"Once", added).Failed());
    auto below = added->EnumKeys();
    ASSERT_FALSE(global->DeleteSubkey(u"Once").Failed());
    EXPECT_FALSE(below->IsValid());
    below->Next();
    EXPECT_EQ(below->Open(), nullptr);
}

TEST_F(RegKeyTest, AValueReleasedBeforeItsKeyIsStillSaved) {
    std::unique_ptr<RegKey> global = OpenGlobal();
    {
        std::unique_ptr<RegValue> value;
        ASSERT_FALSE(global->CreateValue(u"Late", value).Failed());
        ASSERT_FALSE(value->SetValue(RegistryValue(std::u16string(u"kept"))).Failed());
    }
    // Releasing the value writes nothing, because the key it belongs to is still open; the new
    // content is only held in memory here.
    EXPECT_EQ(access(system_.Join("Global.config").c_str(), F_OK), -1);
    global.reset();
    // With the mount released too, the helper below has to build its view from the saved file.
    mount_.reset();
    RegistryValue value;
    ASSERT_FALSE(Common::RegistryGetValue(Common::HKEY_LOCAL_MACHINE, u"SOFTWARE\\VELTRAN\\GLOBAL",
                                          u"late", value)
                     .Failed());
    EXPECT_EQ(value, RegistryValue(std::u16string(u"kept")));
}

TEST_F(RegKeyTest, ANullNameIsReportedAndTakenAsEmpty) {
    std::unique_ptr<RegKey> global = OpenGlobal();
    // The capture has to be in place before the call with the null name, so that the report is
    // collected here.
    test_support::AssertCapture capture;
    std::unique_ptr<RegValue> value;
    ASSERT_FALSE(global->CreateValue(nullptr, value).Failed());
    EXPECT_EQ(NameOf(*value), "");
    // The comparison is with the whole list, so the null name must be reported exactly once, and
    // the call still succeeds with an empty name.
    EXPECT_EQ(capture.Reports(),
              std::vector<std::string>{test_support::AssertReport("name", kSource, 17)});
}

}  // namespace

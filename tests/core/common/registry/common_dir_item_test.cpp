// Mounted directories: which files are keys, opening, creating and deleting top-level keys.
#include "core/common/registry/common_dir_item.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/common/registry/file_item.h"
#include "core/common/registry/registry_errors.h"
#include "tests/core/common/registry/registry_test_dir.h"
#include "tests/core/common/registry/registry_test_tree.h"
#include "tests/support/error_expect.h"

namespace {

using Common::Registry::CommonDirItem;
using Common::Registry::FileItem;
using Common::Registry::Item;
using Common::Registry::KEY;
using Common::Registry::VALUE;
using registry_test::N;
using registry_test::U;

// Source name expected in the errors that the directory item returns.
constexpr char kSource[] = "core/common/registry/common_dir_item";

// Gives each test a temporary directory of its own, in which it lays out files and then mounts
// them as a registry level.
class CommonDirItemTest : public ::testing::Test {
protected:
    // The prefix and the suffix are cut from a file name to get the key name: under the prefix
    // ".hkcu_" the file ".hkcu_User.config" is the key "User". Each call opens the directory anew,
    // so one test can mount it twice with different prefixes.
    CommonDirItem Mount(const std::u16string& prefix) {
        return CommonDirItem(test_support::OpenRealDir(dir_.path()), prefix, u".config");
    }
    // Collects the names an item lists and expects each entry to be a key, not a value.
    static std::vector<std::string> Keys(Item& item) {
        std::vector<std::string> keys;
        for (auto it = item.CreateIterator(); it->IsValid(); it->Next()) {
            EXPECT_FALSE(it->IsValue());
            keys.push_back(N(it->GetName()));
        }
        // The order of directory entries is not fixed, so the names are sorted before a
        // comparison.
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    bool Exists(const std::string& name) { return access(dir_.Join(name).c_str(), F_OK) == 0; }

    registry_test::RegistryTestDir dir_;
};

TEST_F(CommonDirItemTest, OnlyRegularFilesWithPrefixAndSuffixAreKeys) {
    dir_.WriteFile("Global.config", "");
    dir_.WriteFile("Global.config.tmp", "");
    dir_.WriteFile("other.txt", "");
    dir_.WriteFile(".config", "");
    ASSERT_EQ(mkdir(dir_.Join("Policies").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir_.Join("Folder.config").c_str(), 0755), 0);
    ASSERT_EQ(symlink("Global.config", dir_.Join("Link.config").c_str()), 0);
    dir_.WriteFile(".hkcu_.config", "");
    dir_.WriteFile(".hkcu_User.config", "");
    dir_.WriteFile(".hkcu_Other.config.tmp", "");

    CommonDirItem machine = Mount(u"");
    // The file ".config" leaves an empty name, which is still a key. Left out are the names that
    // do not end in the suffix, the two directories, and the link, although it points to a regular
    // file that is itself listed.
    EXPECT_EQ(Keys(machine), (std::vector<std::string>{"", ".hkcu_", ".hkcu_User", "Global"}));
    CommonDirItem user = Mount(u".hkcu_");
    // The same files under the other prefix: ".hkcu_.config" is now the key with the empty name,
    // and "Global.config" does not match at all.
    EXPECT_EQ(Keys(user), (std::vector<std::string>{"", "User"}));
}

TEST_F(CommonDirItemTest, EntriesOpenAsTheirFiles) {
    dir_.WriteFile(
        ".hkcu_Global.config",
        "<registry name=\"Global\"><value name=\"v\" type=\"TString\">x</value></registry>");
    CommonDirItem user = Mount(u".hkcu_");
    auto it = user.CreateIterator();
    ASSERT_TRUE(it->IsValid());
    std::unique_ptr<Item> key;
    ASSERT_FALSE(it->Open(key).Failed());
    // The cast is unchecked and relies on the entries of a mounted directory opening as file
    // items.
    auto& file = static_cast<FileItem&>(*key);
    EXPECT_EQ(file.GetName(), u"Global");
    auto values = file.CreateIterator();
    ASSERT_TRUE(values->IsValid());
    EXPECT_EQ(values->GetName(), u"v");
    // A key read from an intact file starts unchanged, so there is nothing to save when it is
    // released.
    EXPECT_FALSE(file.GetDocuments().IsModified());
    it->Next();
    EXPECT_FALSE(it->IsValid());
    // Opening past the last entry returns an error instead of an item.
    EXPECT_TRUE(test_support::ErrorIs(it->Open(key), {0xBE0065, 3727, kSource, "Open", 45}));
}

TEST_F(CommonDirItemTest, CreatingAKeyLoadsItsFileAndWritesNothing) {
    dir_.WriteFile("Present.config", "<registry name=\"Present\"><key name=\"k\"/></registry>");
    CommonDirItem machine = Mount(u"");
    std::unique_ptr<Item> item;
    ASSERT_FALSE(machine.CreateSubitem(KEY, u"New", item).Failed());
    // A key without a file starts out as changed, which is what gets its file written later.
    EXPECT_TRUE(static_cast<FileItem&>(*item).GetDocuments().IsModified());
    // Looked up while the item is still held, because releasing a changed key saves it.
    EXPECT_FALSE(Exists("New.config"));
    ASSERT_FALSE(machine.CreateSubitem(KEY, u"Present", item).Failed());
    // The entry "k" can only come from the existing file, so creating a key that is already there
    // keeps its contents.
    EXPECT_EQ(item->CreateIterator()->GetName(), u"k");

    // Entries of this level are files that hold keys, so a value cannot be created here.
    EXPECT_TRUE(test_support::ErrorIs(machine.CreateSubitem(VALUE, u"v", item),
                                      {0xBE0060, 3722, kSource, "CreateSubitem", 97}));
}

TEST_F(CommonDirItemTest, KeyNamesThatAreNoFileNamesAreRefused) {
    CommonDirItem machine = Mount(u"");
    // A slash would lead into another directory, and a zero character would cut the file name
    // short. The last name is built with an explicit length, as a plain literal would end at its
    // zero.
    const std::u16string kRefused[] = {u".", u"..",     u"a/b",
                                       u"/", u"../Etc", std::u16string(u"a\0b", 3)};
    for (const std::u16string& name : kRefused) {
        std::unique_ptr<Item> item;
        EXPECT_TRUE(test_support::ErrorIs(machine.CreateSubitem(KEY, name, item),
                                          {0xBE0080, 3721, kSource, "CreateSubitem", 101}))
            << N(name);
        EXPECT_EQ(item, nullptr);
    }
    // Dots are refused only when they are the whole name "." or "..", and a backslash is an
    // ordinary character in a POSIX file name. The empty name is allowed too, matching the file
    // ".config".
    for (const char16_t* name : {u"", u"...", u".a", u"a.b", u"a\\b", u" "}) {
        std::unique_ptr<Item> item;
        EXPECT_FALSE(machine.CreateSubitem(KEY, name, item).Failed()) << N(name);
    }
}

TEST_F(CommonDirItemTest, DeletingAKeyRemovesItsFile) {
    dir_.WriteFile("A.config", "");
    dir_.WriteFile("B.config", "");
    CommonDirItem machine = Mount(u"");
    auto it = machine.CreateIterator();
    ASSERT_TRUE(it->IsValid());
    // Either key may come first in the directory, so the test asks the iterator which file to
    // expect gone.
    const std::string first = N(it->GetName()) + ".config";
    EXPECT_FALSE(it->Delete().Failed());
    EXPECT_FALSE(Exists(first));
    // A file that is gone already counts as deleted; one that cannot be removed is reported.
    it->Next();
    ASSERT_TRUE(it->IsValid());
    const std::string second = N(it->GetName()) + ".config";
    // The file is removed behind the iterator's back while the iterator still stands on its entry.
    ASSERT_EQ(unlink(dir_.Join(second).c_str()), 0);
    EXPECT_FALSE(it->Delete().Failed());
    // A directory under the same name cannot be removed as a file, which makes the deletion fail.
    ASSERT_EQ(mkdir(dir_.Join(second).c_str(), 0755), 0);
    EXPECT_EQ(it->Delete().GetCode(), kFileErrorOpen);
    EXPECT_EQ(access(dir_.Join(second).c_str(), F_OK), 0);
    it->Next();
    EXPECT_FALSE(it->IsValid());
    // Deleting past the end succeeds and does nothing, unlike opening there, which is an error.
    EXPECT_FALSE(it->Delete().Failed());
    EXPECT_EQ(Keys(machine), std::vector<std::string>{});
}

TEST_F(CommonDirItemTest, MissingDirectoryListsNothing) {
    // A directory that cannot be opened still gives a usable item: its iterator exists but is at
    // its end from the start, and its name is empty.
    CommonDirItem gone(test_support::OpenRealDir(dir_.Join("gone")), u"", u".config");
    auto it = gone.CreateIterator();
    ASSERT_NE(it, nullptr);
    EXPECT_FALSE(it->IsValid());
    EXPECT_EQ(it->GetName(), u"");
    EXPECT_EQ(gone.GetProps(), nullptr);
}

}  // namespace

// The items of the predefined keys: listing the mount tree and opening its levels and mounts.
#include "core/common/registry/mem_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common/registry/registry_errors.h"
#include "tests/core/common/registry/registry_test_dir.h"
#include "tests/core/common/registry/registry_test_tree.h"
#include "tests/support/assert_capture.h"
#include "tests/support/error_expect.h"

namespace {

using Common::Registry::Item;
using Common::Registry::ItemFab;
using Common::Registry::KEY;
using Common::Registry::MemItem;
using Common::Registry::Mount;
using Common::Registry::MountNode;
using Common::Registry::RootItem;
using registry_test::Inner;
using registry_test::Leaf;
using registry_test::N;

constexpr char kSource[] = "core/common/registry/mem_item";

// Lists from a fresh iterator, so calling it does not move one the test already has. The item must
// give an iterator, as the result is used without a null check.
std::vector<std::string> Names(Item& item) {
    std::vector<std::string> names;
    for (auto it = item.CreateIterator(); it->IsValid(); it->Next()) {
        EXPECT_FALSE(it->IsValue());
        names.push_back(N(it->GetName()));
    }
    return names;
}

// Leaves the output item alone and returns a code of its own, so a test can tell the factory's
// error from one made by the item.
class FailingFab : public ItemFab {
public:
    Common::Error Create(const Mount&, std::unique_ptr<Item>&) override {
        return Common::Error(0x1234, COMMON_ERROR_SITE("fab", "Create", 1));
    }
};

TEST(MemItemTest, ListsTheTreeInOrderAndOpensItsLevelsAndMounts) {
    registry_test::RegistryTestDir dir;
    // The file is empty, so the name "Global" listed below can only come from the file name,
    // without its extension.
    dir.WriteFile("Global.config", "");
    registry_test::DirFab fab;
    const MountNode tree = Inner(
        u"root",
        {Inner(u"HKEY_LOCAL_MACHINE",
               {Inner(u"Software", {Leaf(u"Veltran", dir.path(), u""), Inner(u"Policies", {})})}),
         Leaf(u"HKEY_CLASSES_ROOT", dir.path(), u"")});
    MemItem root(&tree, &fab);
    EXPECT_EQ(Names(root), (std::vector<std::string>{"HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT"}));

    std::unique_ptr<Item> machine;
    // A new iterator stands on the first entry, so each Open here goes down the first branch:
    // HKEY_LOCAL_MACHINE, then Software, then Veltran.
    ASSERT_FALSE(root.CreateIterator()->Open(machine).Failed());
    EXPECT_EQ(Names(*machine), std::vector<std::string>{"Software"});
    std::unique_ptr<Item> software;
    ASSERT_FALSE(machine->CreateIterator()->Open(software).Failed());
    EXPECT_EQ(Names(*software), (std::vector<std::string>{"Veltran", "Policies"}));
    std::unique_ptr<Item> veltran;
    // Veltran is a leaf, so this Open goes through the factory and the listing switches from tree
    // levels to the files of the directory.
    ASSERT_FALSE(software->CreateIterator()->Open(veltran).Failed());
    EXPECT_EQ(Names(*veltran), std::vector<std::string>{"Global"});
    EXPECT_EQ(root.GetProps(), nullptr);
}

TEST(MemItemTest, EntriesCanNeitherBeCreatedNorDeleted) {
    const MountNode tree = Inner(u"root", {Inner(u"HKEY_LOCAL_MACHINE", {})});
    // No leaf is opened in this test, so a null factory is enough.
    MemItem root(&tree, nullptr);
    std::unique_ptr<Item> item;
    EXPECT_TRUE(test_support::ErrorIs(root.CreateSubitem(KEY, u"x", item),
                                      {0xBE0060, 3722, kSource, "CreateSubitem", 60}));
    auto it = root.CreateIterator();
    EXPECT_TRUE(test_support::ErrorIs(it->Delete(), {0xBE0060, 3722, kSource, "Delete", 43}));
    EXPECT_EQ(Names(root), std::vector<std::string>{"HKEY_LOCAL_MACHINE"});
    // The tree has one entry, so a single step goes past the end, where Open reports an error
    // instead of giving an item.
    it->Next();
    EXPECT_TRUE(test_support::ErrorIs(it->Open(item), {0xBE0065, 3727, kSource, "Open", 36}));
}

TEST(MemItemTest, TheFactorysErrorPassesThrough) {
    // Unlike MemItem, which takes plain pointers, RootItem is handed ownership of both tree and
    // factory. The path is not used, since the factory fails without looking at its mount.
    RootItem root(std::make_unique<MountNode>(Inner(u"root", {Leaf(u"M", "/nowhere", u"")})),
                  std::make_unique<FailingFab>());
    std::unique_ptr<Item> item;
    EXPECT_EQ(root.CreateIterator()->Open(item).GetCode(), 0x1234u);
    EXPECT_EQ(item, nullptr);
}

TEST(MemItemTest, RootWithoutTreeOrFactoryIsReported) {
    test_support::AssertCapture capture;
    // The capture has to exist before this line, because the report comes from the constructor.
    // One missing part is enough: the factory is given here and only the tree is null.
    RootItem root(nullptr, std::make_unique<FailingFab>());
    EXPECT_EQ(capture.Reports(), std::vector<std::string>{test_support::AssertReport(
                                     "StandardTreeHolder.get() && Fab.get()", kSource, 65)});
    EXPECT_EQ(root.CreateIterator(), nullptr);
}

}  // namespace

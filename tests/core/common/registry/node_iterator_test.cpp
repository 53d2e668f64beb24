// Finding, opening and deleting entries through node iterators.
#include "core/common/registry/node_iterator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/common/registry/file_item.h"
#include "core/common/registry/locked_props.h"
#include "core/common/registry/registry_errors.h"
#include "tests/core/common/registry/registry_test_dir.h"
#include "tests/core/common/registry/registry_test_tree.h"
#include "tests/support/assert_capture.h"
#include "tests/support/error_expect.h"

namespace {

using Common::Registry::Delete;
using Common::Registry::FindEntry;
using Common::Registry::GetNode;
using Common::Registry::KEY;
using Common::Registry::Node;
using Common::Registry::NodeIterator;
using Common::Registry::OpenLockedProps;
using Common::Registry::OpenNodeIterator;
using Common::Registry::Sort;
using Common::Registry::VALUE;
using registry_test::N;
using NodePtr = std::shared_ptr<Node>;

constexpr char kSource[] = "core/common/registry/node_iterator";

class NodeIteratorTest : public ::testing::Test {
protected:
    // The node at `path` below `from` (the registry root when null), or null.
    NodePtr Open(const std::u16string& path, Sort sort = KEY, NodePtr from = nullptr) {
        // An entry that is not found gives null without failing the test, so tests can also check
        // for absence. An entry that is found but cannot be opened does fail it.
        auto entry = FindEntry(from ? from : root_, sort, path);
        if (entry == nullptr) return nullptr;
        NodePtr node;
        EXPECT_FALSE(GetNode(*entry, node).Failed()) << N(path);
        return node;
    }
    NodePtr OpenGlobal() { return Open(u"HKEY_LOCAL_MACHINE\\Software\\Veltran\\Global"); }
    // The marker text keeps a value without properties apart from one whose text is empty. The
    // holder goes when the function returns, so the lock is free for the caller's next step.
    std::u16string Text(const NodePtr& value) {
        auto props = OpenLockedProps(value);
        return props ? props->GetProps().GetText() : u"<none>";
    }
    // A node that gives no iterator, such as a removed one, lists as empty. The prefix tells a key
    // from a value of the same name.
    std::vector<std::string> Names(const NodePtr& node) {
        std::vector<std::string> names;
        auto it = OpenNodeIterator(node);
        for (; it && it->IsValid(); it->Next())
            names.push_back((it->IsValue() ? "v:" : "k:") + N(it->GetName()));
        return names;
    }

    registry_test::RegistryTestDir machine_;
    registry_test::RegistryTestDir user_;
    NodePtr root_ = registry_test::MakeRoot(machine_.path(), user_.path());
};

TEST_F(NodeIteratorTest, PathsWalkKeysCaseInsensitivelyFirstMatchWinning) {
    machine_.WriteFile("Global.config",
                       "<registry name=\"Global\"><key name=\"a\"><key name=\"B\"><value "
                       "name=\"v\">\"lower\"</value>"
                       "</key></key><key name=\"A\"><key name=\"B\"><value "
                       "name=\"v\">\"upper\"</value></key></key>"
                       "<value name=\"x\\y\">\"slash\"</value></registry>");
    // Both "a" and "A" match the segment "A" and both contain "B". The first in the file wins, so
    // the walk ends under "a" and finds "lower".
    const NodePtr b = Open(u"hkey_local_machine\\SOFTWARE\\veltran\\GLOBAL\\A\\b");
    ASSERT_NE(b, nullptr);
    // The parent's name is spelled as in the file, not as in the path that led here.
    EXPECT_EQ(b->GetParent()->GetName(), u"a");
    EXPECT_EQ(Text(Open(u"V", VALUE, b)), u"\"lower\"");
    // A trailing backslash is ignored; a value is never found by a path.
    EXPECT_EQ(Open(u"HKEY_LOCAL_MACHINE\\Software\\Veltran\\Global\\a\\"), b->GetParent());
    const NodePtr global = OpenGlobal();
    // A backslash separates keys even when a value's own name contains one, so "x\y" cannot be
    // found this way, and "a\B\v" does not reach the value inside B. The last lookup shows that a
    // matching name of the wrong sort does not count either.
    EXPECT_EQ(FindEntry(global, VALUE, u"x\\y"), nullptr);
    EXPECT_EQ(FindEntry(global, VALUE, u"a\\B\\v"), nullptr);
    EXPECT_EQ(FindEntry(global, KEY, u"x\\y"), nullptr);
    EXPECT_EQ(FindEntry(global, KEY, u"a\\missing"), nullptr);
    EXPECT_EQ(FindEntry(global, VALUE, u"a"), nullptr);
    // The whole walk read and changed nothing on disk.
    EXPECT_FALSE(
        static_cast<Common::Registry::FileItem&>(*global->GetItem()).GetDocuments().IsModified());
}

TEST_F(NodeIteratorTest, EmptyNamesAreReportedAndLookedUp) {
    machine_.WriteFile("Global.config",
                       "<registry name=\"Global\"><key><value name=\"v\">\"in empty\"</value></key>"
                       "</registry>");
    test_support::AssertCapture capture;
    // The lone backslash splits into an empty name and an empty rest, so there is one lookup and
    // one report. The report does not stop the search: the key without a name attribute is found
    // as the empty name.
    const NodePtr empty = Open(u"\\", KEY, OpenGlobal());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetName(), u"");
    EXPECT_EQ(capture.Reports(),
              std::vector<std::string>{test_support::AssertReport("!name.empty()", kSource, 75)});
}

TEST_F(NodeIteratorTest, TwoOpensShareOneNodeAndOneDocument) {
    machine_.WriteFile(
        "Global.config",
        "<registry name=\"Global\"><key name=\"Agent\"><value name=\"Port\">\"80\"</value>"
        "</key></registry>");
    const NodePtr first = Open(u"HKEY_LOCAL_MACHINE\\Software\\Veltran\\Global\\Agent\\");
    const NodePtr second = Open(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\VELTRAN\\GLOBAL\\AGENT");
    ASSERT_NE(first, nullptr);
    // Compares pointers: the two spellings of the path must lead to the very same node, not to two
    // equal ones.
    EXPECT_EQ(first, second);
    // The temporary holder dies at the end of the statement, which frees the value's lock before
    // the next line opens it again under another spelling.
    OpenLockedProps(Open(u"port", VALUE, first))->GetProps().SetText(u"\"8080\"");
    EXPECT_EQ(Text(Open(u"PORT", VALUE, second)), u"\"8080\"");
    EXPECT_EQ(Names(first), std::vector<std::string>{"v:Port"});
}

TEST_F(NodeIteratorTest, ReleasedEntriesGetANewNodeThatLaterOpensShare) {
    machine_.WriteFile("Global.config", "<registry name=\"Global\"><key name=\"k\"/></registry>");
    const NodePtr global = OpenGlobal();
    // The only shared pointer is the temporary returned by Open, so the node dies here at once.
    // This shows that the parent does not keep its children alive.
    std::weak_ptr<Node> first = Open(u"k", KEY, global);
    EXPECT_TRUE(first.expired());
    const NodePtr second = Open(u"K", KEY, global);
    ASSERT_NE(second, nullptr);
    // While `second` is held, another open has to find that node rather than load a new one.
    EXPECT_EQ(Open(u"k", KEY, global), second);
}

TEST_F(NodeIteratorTest, DeletingAKeyRemovesItsOpenDescendants) {
    machine_.WriteFile(
        "Global.config",
        "<registry name=\"Global\"><key name=\"gone\"><key name=\"deep\">"
        "<value name=\"v\">\"1\"</value></key></key><key name=\"kept\"/></registry>");
    const NodePtr global = OpenGlobal();
    // Nobody holds the node of "gone" directly; `deep` keeps it alive as its parent. Deleting
    // "gone" has to reach down from there to both `deep` and `value`.
    const NodePtr deep = Open(u"gone\\deep", KEY, global);
    const NodePtr value = Open(u"v", VALUE, deep);
    // Taken before the deletion, to see what an iterator does once its node has lost its item.
    auto listing = OpenNodeIterator(deep);
    auto entry = FindEntry(global, KEY, u"GONE");
    ASSERT_NE(entry, nullptr);
    ASSERT_FALSE(Delete(*entry).Failed());
    EXPECT_EQ(Names(global), std::vector<std::string>{"k:kept"});

    // The open objects stay alive, removed.
    EXPECT_EQ(deep->GetItem(), nullptr);
    EXPECT_EQ(value->GetItem(), nullptr);
    EXPECT_EQ(OpenNodeIterator(deep), nullptr);
    EXPECT_EQ(OpenLockedProps(value), nullptr);
    EXPECT_EQ(FindEntry(deep, VALUE, u"v"), nullptr);
    // An iterator of a removed node acts as if it were past its end: it is not valid, its name is
    // empty and stepping it does nothing. Opening or deleting through it gives 0xBE0064, whereas
    // opening past the end of a living node gives 0xBE0065.
    EXPECT_FALSE(listing->IsValid());
    EXPECT_FALSE(listing->IsValue());
    EXPECT_EQ(listing->GetName(), u"");
    listing->Next();
    NodePtr node;
    EXPECT_TRUE(
        test_support::ErrorIs(GetNode(*listing, node), {0xBE0064, 3725, kSource, "GetNode", 56}));
    EXPECT_TRUE(test_support::ErrorIs(Delete(*listing), {0xBE0064, 3725, kSource, "Delete", 95}));
    EXPECT_EQ(node, nullptr);
}

TEST_F(NodeIteratorTest, AnEntryWhoseOpenNodeWasRemovedCannotBeReached) {
    // Two keys of one name: the first one's node stays registered under the id after removal.
    machine_.WriteFile("Global.config",
                       "<registry name=\"Global\"><key name=\"d\"/><key name=\"d\"/></registry>");
    const NodePtr global = OpenGlobal();
    // Has to stay held for the whole test. A released node takes its registration with it, and the
    // second key would no longer run into the removed one.
    const NodePtr first = Open(u"d", KEY, global);
    ASSERT_FALSE(Delete(*FindEntry(global, KEY, u"d")).Failed());
    EXPECT_EQ(first->GetItem(), nullptr);
    // The search goes by the entries of the document, so the second "d" is found although the node
    // open under that name is removed.
    auto twin = FindEntry(global, KEY, u"d");
    ASSERT_NE(twin, nullptr);
    NodePtr node;
    EXPECT_TRUE(
        test_support::ErrorIs(GetNode(*twin, node), {0xBE0065, 3727, kSource, "GetNode", 63}));
    EXPECT_TRUE(test_support::ErrorIs(Delete(*twin), {0xBE0064, 3725, kSource, "Delete", 102}));
    // Both refusals leave the document alone, so the second key is still listed.
    EXPECT_EQ(Names(global), std::vector<std::string>{"k:d"});
}

TEST_F(NodeIteratorTest, PastTheEndNothingIsOpenedOrDeleted) {
    machine_.WriteFile("Global.config", "<registry name=\"Global\"><key/></registry>");
    const NodePtr global = OpenGlobal();
    // An open node with the empty name is a trap: if a past-the-end iterator were looked up by an
    // empty name, it would hit this node. The checks at the end make sure that it keeps its item
    // and stays listed.
    const NodePtr empty = Open(u"", KEY, global);
    ASSERT_NE(empty, nullptr);
    auto listing = OpenNodeIterator(global);
    listing->Next();
    ASSERT_FALSE(listing->IsValid());
    NodePtr node;
    EXPECT_TRUE(
        test_support::ErrorIs(GetNode(*listing, node), {0xBE0065, 3727, kSource, "GetNode", 60}));
    EXPECT_EQ(node, nullptr);
    // This error names another source than the one above it: Delete passes the request down, and
    // the iterator of the underlying item refuses it.
    EXPECT_TRUE(test_support::ErrorIs(
        Delete(*listing), {0xBE0068, 3728, "core/common/registry/tag_item", "Delete", 47}));
    EXPECT_NE(empty->GetItem(), nullptr);
    EXPECT_EQ(Names(global), std::vector<std::string>{"k:"});
}

TEST_F(NodeIteratorTest, DeletingATopLevelKeyRemovesItsFile) {
    machine_.WriteFile("Global.config", "<registry name=\"Global\"><key name=\"k\"/></registry>");
    machine_.WriteFile("Other.config", "<registry name=\"Other\"/>");
    const NodePtr mount = Open(u"HKEY_LOCAL_MACHINE\\Software\\Veltran");
    const NodePtr inside = Open(u"Global\\k", KEY, mount);
    ASSERT_NE(inside, nullptr);
    ASSERT_FALSE(Delete(*FindEntry(mount, KEY, u"global")).Failed());
    // The call returns 0 for a file that exists, so a nonzero result means that the deletion
    // reached the disk and did not just change the loaded document.
    EXPECT_NE(access(machine_.Join("Global.config").c_str(), F_OK), 0);
    // The node inside the deleted file loses its item as well, just as it does when a nested key
    // is deleted.
    EXPECT_EQ(inside->GetItem(), nullptr);
    EXPECT_EQ(Names(mount), std::vector<std::string>{"k:Other"});
    // The predefined levels cannot be deleted.
    EXPECT_EQ(Delete(*FindEntry(root_, KEY, u"HKEY_LOCAL_MACHINE")).GetCode(), 0xBE0060u);
}

TEST_F(NodeIteratorTest, DeletingAValueWhileHoldingItsProperties) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer reports the value's lock taken before the key's, which is "
                    "safe only because a tree is used by one thread";
#endif
    machine_.WriteFile("Global.config",
                       "<registry name=\"Global\"><value name=\"x\">\"v\"</value><key name=\"x\"/>"
                       "</registry>");
    const NodePtr global = OpenGlobal();
    // A value and a key with the same name are both open, so the deletion has to pick by sort as
    // well as by name.
    const NodePtr value = Open(u"X", VALUE, global);
    const NodePtr key = Open(u"X", KEY, global);
    {
        // The holder lives to the end of this block, so the value's lock is held throughout the
        // deletion on the same thread. The checks on the items wait until it is released.
        auto props = OpenLockedProps(value);
        ASSERT_NE(props, nullptr);
        ASSERT_FALSE(Delete(*FindEntry(global, VALUE, u"x")).Failed());
    }
    EXPECT_EQ(value->GetItem(), nullptr);
    EXPECT_NE(key->GetItem(), nullptr);
    EXPECT_EQ(Names(global), std::vector<std::string>{"k:x"});
}

}  // namespace

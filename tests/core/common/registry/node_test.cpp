// Open-key nodes: name matching, children held once per entry, creation and removal.
#include "core/common/registry/node.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "core/common/registry/file_item.h"
#include "core/common/registry/node_iterator.h"
#include "core/common/registry/registry_errors.h"
#include "tests/core/common/registry/registry_test_dir.h"
#include "tests/core/common/registry/registry_test_tree.h"
#include "tests/support/assert_capture.h"
#include "tests/support/error_expect.h"

namespace {

using Common::Registry::Item;
using Common::Registry::ItemIterator;
using Common::Registry::ItemProps;
using Common::Registry::KEY;
using Common::Registry::MarkRemovedRecursive;
using Common::Registry::Node;
using Common::Registry::Sort;
using Common::Registry::SplitPath;
using Common::Registry::TryHoldChild;
using Common::Registry::VALUE;
using registry_test::N;
using registry_test::U;
using NodePtr = std::shared_ptr<Node>;

constexpr char kSource[] = "core/common/registry/node";

TEST(NodeTest, PathsSplitAtTheFirstBackslash) {
    struct Case {
        std::u16string path;
        std::u16string head;
        std::u16string rest;
    };
    // Only the first backslash counts, so "A\B\C" leaves "B\C" for the next split. "A\" and "A"
    // give the same pair, which is why a trailing backslash makes no difference to a path. Two
    // backslashes leave one, which in turn splits into two empty parts.
    const Case kCases[] = {
        {u"A\\B\\C", u"A", u"B\\C"}, {u"A", u"A", u""}, {u"A\\", u"A", u""},
        {u"\\A", u"", u"A"},         {u"", u"", u""},   {u"\\\\", u"", u"\\"},
    };
    for (const Case& c : kCases) {
        const auto split = SplitPath(c.path);
        EXPECT_EQ(split.first, c.head) << N(c.path);
        EXPECT_EQ(split.second, c.rest) << N(c.path);
    }
}

class NodeTreeTest : public ::testing::Test {
protected:
    // The node of the top-level key Global of the machine mount.
    NodePtr OpenGlobal() {
        // Whether the last key existed is ignored, so a test that writes no Global.config gets the
        // key created here and can use it in the same way.
        NodePtr node = root_;
        for (const char16_t* name : {u"HKEY_LOCAL_MACHINE", u"Software", u"Veltran", u"Global"}) {
            bool existed = false;
            NodePtr child;
            EXPECT_FALSE(TryHoldChild(node, KEY, name, child, existed).Failed()) << N(name);
            node = child;
        }
        return node;
    }
    // The flag starts as the opposite of what is expected, so a call that never sets it fails the
    // check instead of passing by luck.
    NodePtr Hold(const NodePtr& node, Sort sort, const std::u16string& name, bool expect_existed) {
        bool existed = !expect_existed;
        NodePtr child;
        EXPECT_FALSE(TryHoldChild(node, sort, name, child, existed).Failed()) << N(name);
        EXPECT_EQ(existed, expect_existed) << N(name);
        return child;
    }
    // The cast is unchecked. Pass only the node of a top-level key such as Global, and only while
    // it still has its item.
    Common::Registry::FileItem& FileOf(const NodePtr& node) {
        return static_cast<Common::Registry::FileItem&>(*node->GetItem());
    }

    registry_test::RegistryTestDir machine_;
    registry_test::RegistryTestDir user_;
    NodePtr root_ = registry_test::MakeRoot(machine_.path(), user_.path());
};

TEST_F(NodeTreeTest, HoldingFindsEntriesCaseInsensitivelyAndCreatesThemAsWritten) {
    machine_.WriteFile("Global.config",
                       "<registry name=\"Global\"><key name=\"Agent\"/></registry>");
    const NodePtr global = OpenGlobal();
    EXPECT_EQ(global->GetName(), u"Global");
    EXPECT_EQ(global->GetParent()->GetName(), u"Veltran");

    const NodePtr agent = Hold(global, KEY, u"AGENT", true);
    EXPECT_EQ(agent->GetName(), u"Agent");
    EXPECT_EQ(Hold(global, KEY, u"agent", true), agent);
    // Has to be checked before the next hold, which creates a value: holding an entry that exists
    // must not mark the document as changed.
    EXPECT_FALSE(FileOf(global).GetDocuments().IsModified());

    const NodePtr port = Hold(agent, VALUE, u"HttpPort", false);
    EXPECT_EQ(port->GetName(), u"HttpPort");
    // The value just created is found again under another spelling, and the same node comes back
    // rather than a second entry.
    EXPECT_EQ(Hold(agent, VALUE, u"HTTPPORT", true), port);
    EXPECT_TRUE(FileOf(global).GetDocuments().IsModified());
    // Looks past the nodes into the document itself: Agent is the first child of the top element,
    // and the new value sits below it, spelled as it was first asked for.
    const Common::XmlTag& element = *FileOf(global).GetDocuments().Current().Children[0];
    ASSERT_EQ(element.Children.size(), 1u);
    EXPECT_EQ(element.Children[0]->GetAttribute("name", u""), u"HttpPort");
}

TEST_F(NodeTreeTest, KeyAndValueOfOneNameStayApart) {
    const NodePtr global = OpenGlobal();
    const NodePtr key = Hold(global, KEY, u"x", false);
    const NodePtr value = Hold(global, VALUE, u"x", false);
    // The sort is part of what identifies a child, so two entries named "x" can live side by side
    // below one parent.
    EXPECT_NE(key, value);
    EXPECT_EQ(Hold(global, KEY, u"X", true), key);
    EXPECT_EQ(Hold(global, VALUE, u"X", true), value);
    // Four holds leave two elements: the lookups as "X" found the existing entries and added
    // nothing.
    EXPECT_EQ(FileOf(global).GetDocuments().Current().Children.size(), 2u);
}

TEST_F(NodeTreeTest, ReleasedNodesAreLoadedAgainAndShared) {
    const NodePtr global = OpenGlobal();
    // Only a weak pointer is kept, so the new node dies at the end of the statement while its
    // entry stays in the document. That is why the next hold expects it to exist.
    std::weak_ptr<Node> first = Hold(global, KEY, u"k", false);
    EXPECT_TRUE(first.expired());
    const NodePtr second = Hold(global, KEY, u"k", true);
    EXPECT_EQ(Hold(global, KEY, u"K", true), second);
    EXPECT_EQ(global->GetChild(KEY, u"k"), second);
    // GetChild compares names exactly, so "K" gives nothing although the node is open as "k".
    // Ignoring case is the work of TryHoldChild, which found it as "K" just above.
    EXPECT_EQ(global->GetChild(KEY, u"K"), nullptr);
    EXPECT_EQ(global->GetChild(VALUE, u"k"), nullptr);
}

TEST_F(NodeTreeTest, RemovedNodesRefuseNewChildren) {
    const NodePtr global = OpenGlobal();
    // Keeps the node open across the deletion, so that there is a removed node left to call.
    const NodePtr key = Hold(global, KEY, u"k", false);
    ASSERT_FALSE(
        Common::Registry::Delete(*Common::Registry::FindEntry(global, KEY, u"k")).Failed());
    EXPECT_EQ(key->GetItem(), nullptr);
    bool existed = false;
    NodePtr child;
    EXPECT_TRUE(test_support::ErrorIs(TryHoldChild(key, VALUE, u"v", child, existed),
                                      {0xBE0064, 3725, kSource, "TryHoldChild", 117}));
    EXPECT_EQ(child, nullptr);
    // An entry made again under the id of the removed node replaces it quietly.
    test_support::AssertCapture capture;
    // `key` is still alive and was registered under this name. As it no longer has an item, taking
    // its place must not raise the report that a second living child would.
    const NodePtr again = Hold(global, KEY, u"k", false);
    EXPECT_NE(again, key);
    EXPECT_EQ(global->GetChild(KEY, u"k"), again);
    EXPECT_EQ(capture.Reports(), std::vector<std::string>{});
}

TEST_F(NodeTreeTest, ASortOtherThanKeyOrValueIsReportedAndTakenAsAKey) {
    const NodePtr global = OpenGlobal();
    test_support::AssertCapture capture;
    // The value 2 is neither of the two sorts. The call is reported but still succeeds, and the
    // entry it makes is then found by asking for a key.
    const NodePtr other = Hold(global, static_cast<Sort>(2), u"x", false);
    EXPECT_EQ(capture.Reports(), std::vector<std::string>{test_support::AssertReport(
                                     "sort == KEY || sort == VALUE", kSource, 88)});
    EXPECT_EQ(global->GetChild(KEY, u"x"), other);
    EXPECT_EQ(Hold(global, KEY, u"x", true), other);
}

TEST_F(NodeTreeTest, ErrorsOfTheItemsPassThrough) {
    bool existed = false;
    NodePtr child;
    NodePtr machine = Hold(root_, KEY, u"hkey_local_machine", true);
    // Three levels refuse for reasons of their own: a predefined level takes no new keys, a mount
    // takes no values, and a mount rejects ".." as a key name. Each code arrives unchanged, and
    // `child` stays null throughout.
    EXPECT_EQ(TryHoldChild(machine, KEY, u"New", child, existed).GetCode(), 0xBE0060u);
    const NodePtr mount = Hold(Hold(machine, KEY, u"SOFTWARE", true), KEY, u"VELTRAN", true);
    EXPECT_EQ(TryHoldChild(mount, VALUE, u"v", child, existed).GetCode(), 0xBE0060u);
    EXPECT_EQ(TryHoldChild(mount, KEY, u"..", child, existed).GetCode(), 0xBE0080u);
    EXPECT_EQ(child, nullptr);
}

// An item that logs what happens to it, to show the order of a removal.
class LoggingItem : public Item {
public:
    // The log is held by reference, so it has to outlive the item; the tests declare it before any
    // node.
    LoggingItem(std::string name, std::vector<std::string>& log) : name_(name), log_(log) {}
    // Together with MarkRemoved this logs two separate events, so a test sees both that an item
    // was marked and when it was let go.
    ~LoggingItem() override { log_.push_back("~" + name_); }
    std::unique_ptr<ItemIterator> CreateIterator() override { return nullptr; }
    std::unique_ptr<ItemProps> GetProps() override { return nullptr; }
    void MarkRemoved() override { log_.push_back("removed " + name_); }
    Common::Error CreateSubitem(Sort, const std::u16string&, std::unique_ptr<Item>&) override {
        return Common::Error();
    }
    std::unique_ptr<ItemIterator> FindSubitem(Sort, const std::u16string&) override {
        return nullptr;
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

TEST(NodeRemovalTest, DescendantsLoseTheirItemsFirst) {
    std::vector<std::string> log;
    // Creating a node with a parent does not register it there; AddChild does that as a step of
    // its own.
    auto make = [&log](const std::string& name, const NodePtr& parent) {
        NodePtr node = Node::Create(U(name), parent, std::make_unique<LoggingItem>(name, log));
        if (parent) parent->AddChild(KEY, node);
        return node;
    };
    const NodePtr top = make("top", nullptr);
    const NodePtr b = make("b", top);
    const NodePtr a = make("a", top);
    const NodePtr deep = make("deep", a);
    // The temporary node dies at once, so "~dead" is logged before the removal starts and no
    // "removed dead" follows.
    std::weak_ptr<Node> dead = make("dead", top);
    MarkRemovedRecursive(top);
    // Every node is marked and loses its item before its parent does: "deep" goes before "a", and
    // "top" comes last.
    EXPECT_EQ(log, (std::vector<std::string>{"~dead", "removed deep", "~deep", "removed a", "~a",
                                             "removed b", "~b", "removed top", "~top"}));
    MarkRemovedRecursive(top);
    // The second call finds no items left and logs nothing. The nine entries are one for "dead"
    // and two for each of the four living nodes.
    EXPECT_EQ(log.size(), 9u);
    // Losing its item does not unregister a node: "a" and "b" are still held here and still count
    // as live. "deep" belongs to "a", and "dead" is gone.
    EXPECT_EQ(top->GetLiveChildren().size(), 2u);
}

// Runs `body` on a thread of its own with a small stack.
void OnSmallStack(const std::function<void()>& body) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // With 256 KiB for a chain of about 200000 nodes there is little more than one byte per level,
    // so a destructor call nested per node would overflow the stack.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    // The lambda captures nothing, so that it converts to the plain function pointer that
    // pthread_create takes; the body travels through the void pointer instead.
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)),
              0);
    pthread_attr_destroy(&attributes);
    // Waits for the thread, which also keeps `body` valid for as long as the thread uses it.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

// Releasing the last node of a long chain releases its parents one after the other, each item
// before its parent's, without nesting a destructor per level.
TEST(NodeRemovalTest, AChainOfParentsGoesWithItsLastNode) {
    std::vector<std::string> log;
    NodePtr node = Node::Create(u"top", nullptr, std::make_unique<LoggingItem>("top", log));
    const std::weak_ptr<Node> top = node;
    // Each new node takes over the reference to the one before it, so the chain hangs on its
    // newest node. Only depths 1 and 2 get an item, which keeps the log short enough to compare in
    // full.
    for (int depth = 1; depth < 200000; ++depth)
        node = Node::Create(
            u"k", node,
            depth < 3 ? std::make_unique<LoggingItem>("mid", log) : std::unique_ptr<Item>());
    node = Node::Create(u"leaf", node, std::make_unique<LoggingItem>("leaf", log));
    // Holding the leaf's parent splits the release in two: first the leaf alone, then the rest of
    // the chain on the small stack.
    NodePtr held = node->GetParent();
    node.reset();
    EXPECT_EQ(log, std::vector<std::string>{"~leaf"});
    EXPECT_FALSE(top.expired());
    OnSmallStack([&held] { held.reset(); });
    EXPECT_TRUE(top.expired());
    EXPECT_EQ(log, (std::vector<std::string>{"~leaf", "~mid", "~mid", "~top"}));
}

TEST(NodeRemovalTest, LiveChildrenAreReportedOnce) {
    std::vector<std::string> log;
    const NodePtr top = Node::Create(u"top", nullptr, std::make_unique<LoggingItem>("top", log));
    const NodePtr child = Node::Create(u"c", top, std::make_unique<LoggingItem>("c", log));
    top->AddChild(KEY, child);
    const NodePtr twin = Node::Create(u"c", top, std::make_unique<LoggingItem>("twin", log));
    test_support::AssertCapture capture;
    // `child` is still held and has its item, so registering a second node under its name is
    // reported. The newcomer takes the place all the same.
    top->AddChild(KEY, twin);
    EXPECT_EQ(capture.Reports(),
              std::vector<std::string>{test_support::AssertReport("!GetChild(id)", kSource, 45)});
    EXPECT_EQ(top->GetChild(KEY, u"c"), twin);
}

// A node takes its entry with it, but not the entry of a node registered in its place.
TEST(NodeRemovalTest, EntriesGoWithTheirNodes) {
    std::vector<std::string> log;
    const NodePtr top = Node::Create(u"top", nullptr, std::make_unique<LoggingItem>("top", log));
    auto make = [&](const char16_t* name, Sort sort) {
        NodePtr node = Node::Create(name, top, std::make_unique<LoggingItem>("n", log));
        top->AddChild(sort, node);
        return node;
    };
    NodePtr a = make(u"a", KEY);
    const NodePtr value = make(u"a", VALUE);
    NodePtr b = make(u"b", KEY);
    // This was the last reference, so the node goes and its registration with it; "a" and the
    // value stay listed.
    b.reset();
    EXPECT_EQ(top->GetChild(KEY, u"b"), nullptr);
    EXPECT_EQ(top->GetLiveChildren(), (std::vector<NodePtr>{a, value}));
    // `a` is removed and still open when a new entry takes its name.
    MarkRemovedRecursive(a);
    const NodePtr again = make(u"a", KEY);
    // The old node goes after the new one was registered under the same name. Clearing the entry
    // by name alone would drop `again`, so the checks below look for it.
    a.reset();
    EXPECT_EQ(top->GetChild(KEY, u"a"), again);
    EXPECT_EQ(top->GetChild(VALUE, u"a"), value);
    // `again` was registered after `value` but is listed before it, so the order does not follow
    // the order of registration.
    EXPECT_EQ(top->GetLiveChildren(), (std::vector<NodePtr>{again, value}));
}

}  // namespace

// The properties of a node's item, held under the node's lock.
#include "core/common/registry/locked_props.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/core/common/registry/registry_test_dir.h"
#include "tests/core/common/registry/registry_test_tree.h"

namespace {

using Common::Registry::KEY;
using Common::Registry::Node;
using Common::Registry::OpenLockedProps;
using Common::Registry::TryHoldChild;
using Common::Registry::VALUE;
using NodePtr = std::shared_ptr<Node>;

class LockedPropsTest : public ::testing::Test {
protected:
    // A failed hold is only an expectation, so the test goes on and the caller may get null back.
    NodePtr Hold(const NodePtr& node, Common::Registry::Sort sort, const std::u16string& name) {
        bool existed = false;
        NodePtr child;
        EXPECT_FALSE(TryHoldChild(node, sort, name, child, existed).Failed());
        return child;
    }
    // Each step holds the next key below the node of the last one, starting at the root; an empty
    // list gives the root itself.
    NodePtr HoldPath(std::initializer_list<const char16_t*> keys) {
        NodePtr node = root_;
        for (const char16_t* name : keys) node = Hold(node, KEY, name);
        return node;
    }

    registry_test::RegistryTestDir machine_;
    registry_test::RegistryTestDir user_;
    // Declared after the two directories because its initializer needs their paths; it is also
    // destroyed before them.
    NodePtr root_ = registry_test::MakeRoot(machine_.path(), user_.path());
};

TEST_F(LockedPropsTest, HolderKeepsTheNodeLockedUntilItGoes) {
    const NodePtr value = Hold(HoldPath({u"HKEY_CURRENT_USER", u"Prefs"}), VALUE, u"v");
    auto props = OpenLockedProps(value);
    ASSERT_NE(props, nullptr);
    props->GetProps().SetText(u"\"set\"");
    std::atomic<bool> done{false};
    std::thread other([&] {
        EXPECT_EQ(OpenLockedProps(value)->GetProps().GetText(), u"\"set\"");
        done = true;
    });
    // Gives the other thread time to reach the lock. If it starts late, `done` is still false, so
    // slowness cannot fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done);
    // Must come before the join: the other thread waits for this lock, so joining first would
    // hang.
    props.reset();
    other.join();
    EXPECT_TRUE(done);
}

TEST_F(LockedPropsTest, ItemsWithoutPropertiesGiveNone) {
    EXPECT_EQ(OpenLockedProps(root_), nullptr);
    EXPECT_EQ(OpenLockedProps(HoldPath({u"HKEY_CURRENT_USER"})), nullptr);
    const NodePtr key = HoldPath({u"HKEY_CURRENT_USER", u"Prefs"});
    EXPECT_NE(OpenLockedProps(key), nullptr);
    // The holder no longer holds the lock once it has given up.
    std::thread other([&] { EXPECT_NE(OpenLockedProps(key), nullptr); });
    // If the temporary holder above had left the node locked, this join would not return.
    other.join();
}

}  // namespace

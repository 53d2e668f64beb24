// The standard mount table and how mounts are added to a mount tree.
#include "core/common/registry/registry_mounts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/common/registry/registry_test_tree.h"
#include "tests/support/assert_capture.h"
#include "tests/support/error_expect.h"

namespace {

using Common::Registry::AddRegistryMount;
using Common::Registry::BuildRegistryMounts;
using Common::Registry::Mount;
using Common::Registry::MountNode;
using registry_test::N;

// Turns a mount tree into one line of text, so that a single string comparison checks names,
// nesting, child order and mount fields together. The tests describe the standard table and then
// trees built path by path with AddRegistryMount. Where an assertion report is expected, a capture
// object has to be alive before the call that raises it.
constexpr char kSource[] = "core/common/registry/registry_mounts";

// name[children] for an inner node, name=directory:prefix:suffix for a mount.
std::string Describe(const MountNode& node) {
    // IsLeaf decides which alternative of Content is read; std::get throws if the other one is
    // held.
    if (node.IsLeaf()) {
        const Mount& mount = std::get<Mount>(node.Content);
        return N(node.Name) + "=" + N(mount.Path) + ":" + N(mount.Prefix) + ":" + N(mount.Suffix);
    }
    std::string text = N(node.Name) + "[";
    const auto& children = std::get<MountNode::Children>(node.Content);
    // Children keep their stored order, with a space before all but the first, as in "B[C=/d:p:s
    // D=/d:p:s]".
    for (size_t i = 0; i < children.size(); ++i)
        text += (i == 0 ? "" : " ") + Describe(children[i]);
    return text + "]";
}

TEST(RegistryMountsTest, TheStandardTable) {
    EXPECT_EQ(Describe(*BuildRegistryMounts(u"/sys/dir")),
              "root[HKEY_LOCAL_MACHINE[Software[Veltran=/sys/dir::.config "
              "Policies[Veltran=/sys/dir/Policies::.config]]] "
              "HKEY_CLASSES_ROOT=/sys/dir/ClassesRoot::.config "
              "HKEY_USERS=/sys/dir/Users::.config]");
}

TEST(RegistryMountsTest, MountsGoBelowInnerNodesMatchedExactly) {
    MountNode tree{u"root", MountNode::Children()};
    const Mount mount{u"/d", u"p", u"s"};
    ASSERT_FALSE(AddRegistryMount(tree, u"A\\B\\C", mount).Failed());
    ASSERT_FALSE(AddRegistryMount(tree, u"A\\B\\D", mount).Failed());
    // Names are matched with their case here, so "a" becomes a second node beside "A".
    ASSERT_FALSE(AddRegistryMount(tree, u"a\\E", mount).Failed());
    // The C below A\B does not clash with this one, since names are compared within one level.
    ASSERT_FALSE(AddRegistryMount(tree, u"A\\C", mount).Failed());
    EXPECT_EQ(Describe(tree), "root[A[B[C=/d:p:s D=/d:p:s] C=/d:p:s] a[E=/d:p:s]]");

    // A path through a mount has no place to go.
    test_support::AssertCapture capture;
    // C is already a mount and cannot have children, so X is refused with both an error and an
    // assertion report.
    EXPECT_TRUE(test_support::ErrorIs(AddRegistryMount(tree, u"A\\B\\C\\X", mount),
                                      {0xBE0061, 3733, kSource, "AddRegistryMount", 39}));
    EXPECT_EQ(capture.Reports(),
              std::vector<std::string>{test_support::AssertReport("!tree.IsLeaf()", kSource, 38)});
    // The refused call must leave the tree as it was.
    EXPECT_EQ(Describe(tree), "root[A[B[C=/d:p:s D=/d:p:s] C=/d:p:s] a[E=/d:p:s]]");
}

TEST(RegistryMountsTest, AnEmptyNameIsReported) {
    MountNode tree{u"root", MountNode::Children()};
    test_support::AssertCapture capture;
    // The leading separator yields an empty first name. It is reported but still added, so X ends
    // up below a nameless inner node.
    ASSERT_FALSE(AddRegistryMount(tree, u"\\X", Mount{u"/d", u"", u""}).Failed());
    EXPECT_EQ(Describe(tree), "root[[X=/d::]]");
    EXPECT_EQ(capture.Reports(),
              std::vector<std::string>{test_support::AssertReport("!name.empty()", kSource, 45)});
}

}  // namespace

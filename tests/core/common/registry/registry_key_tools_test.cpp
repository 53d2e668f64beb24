// Creating key paths level by level below a predefined root.
#include "core/common/registry/registry_key_tools.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/common/registry/registry_errors.h"
#include "core/common/registry/registry_helpers.h"
#include "tests/core/common/registry/registry_test_root.h"
#include "tests/support/error_expect.h"
#include "tests/support/temp_dir.h"

namespace {

using Common::HKEY_LOCAL_MACHINE;
using Common::RegKey;
using registry_test::N;

// Creates or opens key paths below HKEY_LOCAL_MACHINE and then compares the result with the files
// in the fixture's system directory. The tests cover missing keys, keys already stored in a file,
// and paths that are refused. The first two tests examine the files after the keys have gone out
// of scope, so that a save made on release is part of what they see. The refusal test runs the
// plain function and its wrapper on the same path and compares their error chains.
constexpr char kSource[] = "core/common/registry/registry_key_tools";

class RegistryKeyToolsTest : public ::testing::Test {
protected:
    // Reports a failed open with EXPECT because gtest's ASSERT macros need a function that returns
    // void.
    std::unique_ptr<RegKey> OpenMachine() {
        std::unique_ptr<RegKey> root;
        EXPECT_FALSE(Common::RegistryOpenRootKey(HKEY_LOCAL_MACHINE, root).Failed());
        return root;
    }

    // GoogleTest builds a new fixture for each test, so one test's files do not become another's
    // existing keys.
    registry_test::SystemDirectory system_;
};

TEST_F(RegistryKeyToolsTest, EitherSeparatorCreatesTheMissingKeysFromTheTopDown) {
    const char16_t* const kPaths[] = {
        u"Software\\Veltran\\Global\\Sub\\Deep",
        u"Software/Veltran/Global/Sub/Deep",
        u"Software\\Veltran/Global//Sub\\Deep\\",
        u"Software\\Veltran\\Global\\Sub\\Deep/\\/",
    };
    // All four spellings must lead to the same key: mixed, doubled and trailing separators add no
    // level and no empty name.
    for (const char16_t* path : kPaths) {
        {
            std::unique_ptr<RegKey> root = OpenMachine();
            std::unique_ptr<RegKey> key;
            // Global becomes a file, while Sub and Deep are stored inside it, which is why five
            // names in the path leave a single file behind.
            ASSERT_FALSE(Common::CreateRegistryKeyRecursive(key, *root, path).Failed()) << N(path);
            ASSERT_NE(key, nullptr);
            std::u16string name;
            ASSERT_FALSE(key->GetName(name).Failed());
            EXPECT_EQ(N(name), "Deep");
            ASSERT_FALSE(
                Common::RegistrySetKeyValue(*key, u"v", Common::RegistryValue(u"x")).Failed());
        }
        // A fresh open with plain backslashes, after the first key and root are gone, shows that
        // the path was stored and not just held in memory.
        std::unique_ptr<RegKey> key;
        EXPECT_FALSE(Common::RegistryOpenKey(HKEY_LOCAL_MACHINE,
                                             u"Software\\Veltran\\Global\\Sub\\Deep", key)
                         .Failed())
            << N(path);
        EXPECT_EQ(test_support::ListDirectory(system_.path()),
                  std::vector<std::string>{"Global.config"});
        // The next spelling must start with the keys missing again; with the file left in place it
        // would merely open them.
        ASSERT_EQ(std::remove(system_.Join("Global.config").c_str()), 0);
    }
}

TEST_F(RegistryKeyToolsTest, AnExistingKeyIsOpenedWithoutTouchingItsFile) {
    // Unsorted, with an attribute of its own: any save would rewrite it.
    const std::string stored =
        "<registry name=\"Global\"><value name=\"b\" type=\"TString\" note=\"n\">\"2\"</value>"
        "<key name=\"Sub\"/><value name=\"a\" type=\"TString\">\"1\"</value></registry>";
    const std::string path = system_.dir().WriteFile("Global.config", stored);
    // One path ends at the key that is the file itself, the other at a key element inside that
    // file.
    const struct {
        const char16_t* path;
        const char* name;
    } kCases[] = {{u"Software/Veltran/Global", "Global"},
                  {u"Software\\Veltran\\Global\\Sub", "Sub"}};
    for (const auto& c : kCases) {
        std::unique_ptr<RegKey> root = OpenMachine();
        std::unique_ptr<RegKey> key;
        ASSERT_FALSE(Common::CreateKeyRecursive(key, *root, c.path).Failed()) << N(c.path);
        std::u16string name;
        ASSERT_FALSE(key->GetName(name).Failed());
        EXPECT_EQ(N(name), c.name);
    }
    // Compared after the loop, when the keys of both cases have been released, so a late save
    // would show up too.
    EXPECT_EQ(test_support::ReadFileOrDie(path), stored);
}

TEST_F(RegistryKeyToolsTest, PathsThatNameNoNewKeyFailAndTheWrapperNamesThePath) {
    struct Case {
        const char16_t* path;
        // The error expected from the plain function, which must also be the second entry in the
        // wrapper's chain.
        test_support::ExpectedError cause;
    };
    const test_support::ExpectedError kInvalid = {Common::kRegistryErrorInvalidPath, 3721, kSource,
                                                  "CreateKeyRecursive", 19};
    // The predefined tree holds no new keys; its refusal comes from below, site unchecked.
    const test_support::ExpectedError kRefused = {Common::kRegistryErrorNotSupported, 3722, nullptr,
                                                  nullptr, 0};
    // The first three paths hold no name at all. The last two do hold names, but the level to be
    // created lies among the predefined keys: NewTop directly below the root, Other below
    // Software.
    const Case kCases[] = {
        {u"", kInvalid},
        {u"\\", kInvalid},
        {u"/\\//", kInvalid},
        {u"NewTop", kRefused},
        {u"Software/Other\\Key", kRefused},
    };
    for (const Case& c : kCases) {
        std::unique_ptr<RegKey> root = OpenMachine();
        std::unique_ptr<RegKey> key;
        const Common::Error plain = Common::CreateKeyRecursive(key, *root, c.path);
        // Runs on the same root as the plain call, so a refusal must leave that root usable.
        const Common::Error wrapped = Common::CreateRegistryKeyRecursive(key, *root, c.path);
        EXPECT_EQ(key, nullptr) << N(c.path);
        // A null file marks a cause whose site is not compared, so its code alone is checked.
        if (c.cause.file != nullptr) {
            EXPECT_TRUE(test_support::ErrorIs(plain, c.cause)) << N(c.path);
        } else {
            EXPECT_EQ(plain.GetCode(), c.cause.code) << N(c.path);
        }
        EXPECT_TRUE(test_support::ErrorIs(wrapped, {Common::kRegistryErrorCreateSubkey, 3769,
                                                    kSource, "CreateRegistryKeyRecursive", 37}))
            << N(c.path);
        // The wrapper records the path as the caller wrote it, with its separators unchanged.
        EXPECT_EQ(registry_test::WideParameter(wrapped, "path"), c.path);
        // The head is the wrapper's own entry and the next one is the cause; the assertion guards
        // the dereference below.
        ASSERT_NE(wrapped.GetHead()->next, nullptr);
        EXPECT_EQ(wrapped.GetHead()->next->code, c.cause.code) << N(c.path);
    }
    EXPECT_TRUE(test_support::ListDirectory(system_.path()).empty());
}

}  // namespace

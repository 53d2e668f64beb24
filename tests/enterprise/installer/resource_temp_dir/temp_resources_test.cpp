#include "enterprise/installer/resource_temp_dir/temp_resources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "enterprise/common/strings/utf8.h"
#include "enterprise/installer/resource_temp_dir/temp_resources_detail.h"
#include "tests/enterprise/installer/resource_temp_dir/temp_parent_test.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::BuildZip;
using test_support::kTestBundle;

class TempResourcesTest : public test_support::TempParentTest {};

// A link planted in the directory under the bundle's name is replaced, not written through.
TEST_F(TempResourcesTest, APlantedLinkIsNotFollowed) {
    ASSERT_TRUE(test_support::UseResourceArchive(BuildZip({{"cert_bundle.pem", kTestBundle}})));
    const std::string victim = tmp_.WriteFile("victim", "precious");
    EnterpriseInstaller::TempResources resources;
    const std::string dir = Common::MakeUtf8String(resources.GetDirectoryPath().c_str());
    ASSERT_EQ(symlink(victim.c_str(), (dir + "cert_bundle.pem").c_str()), 0);
    const std::string path =
        Common::MakeUtf8String(resources.ExtractFile(u"cert_bundle.pem").c_str());
    EXPECT_EQ(path, dir + "cert_bundle.pem");
    struct stat status;
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(test_support::ReadFileOrDie(path), kTestBundle);
    EXPECT_EQ(test_support::ReadFileOrDie(victim), "precious");
}

TEST_F(TempResourcesTest, AParentThatCannotHoldTheDirectoryFails) {
    const std::u16string missing = parent_ + u"/missing";
    Driver::detail::SetTempResourcesParentForTesting(missing.c_str());
    EXPECT_THROW(EnterpriseInstaller::TempResources(), Common::Error);
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common/error_text.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/driver/registration_services.h"
#include "tests/enterprise/installer/resource_temp_dir/temp_parent_test.h"
#include "tests/support/guid_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::BuildZip;
using test_support::kTestBundle;

class CertificateFilesTest : public test_support::TempParentTest {};

TEST_F(CertificateFilesTest, TheBundleLivesInAPrivateDirectoryAsLongAsTheObject) {
    ASSERT_TRUE(test_support::UseResourceArchive(BuildZip({{"cert_bundle.pem", kTestBundle}})));
    std::string path;
    {
        const CertificateFiles first(false);
        const CertificateFiles second(false);
        path = first.GetPath();
        // <parent>/<GUID>/cert_bundle.pem
        const std::string prefix = tmp_.path() + "/";
        ASSERT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
        EXPECT_TRUE(test_support::IsGuidText(path.substr(prefix.size(), 36))) << path;
        EXPECT_EQ(path.substr(prefix.size() + 36), "/cert_bundle.pem");
        EXPECT_EQ(test_support::ReadFileOrDie(path), kTestBundle);
        EXPECT_NE(second.GetPath(), path);
        EXPECT_EQ(test_support::ListDirectory(tmp_.path()).size(), 2u);
    }
    EXPECT_TRUE(test_support::ListDirectory(tmp_.path()).empty());
}

TEST_F(CertificateFilesTest, TheListedFormWithoutAListIsAnEmptyDirectory) {
    ASSERT_TRUE(test_support::UseResourceArchive(BuildZip({{"cert_bundle.pem", kTestBundle}})));
    const CertificateFiles listed(true);
    const std::string path = listed.GetPath();
    ASSERT_EQ(path.back(), '/');
    EXPECT_TRUE(test_support::ListDirectory(path).empty());
}

// A failed extraction leaves neither the directory nor a half copy behind.
TEST_F(CertificateFilesTest, AMissingBundleThrowsAndCleansUp) {
    ASSERT_TRUE(test_support::UseResourceArchive(BuildZip({{"other.pem", kTestBundle}})));
    try {
        const CertificateFiles files(false);
        FAIL() << "no error";
    } catch (const Common::Error& error) {
        EXPECT_EQ(error.GetCode(), 0x624E20u);
        EXPECT_EQ(Common::MakeUtf8String(error.GetText().c_str()), "An internal error.");
    }
    std::string damaged = BuildZip({{"cert_bundle.pem", std::string(100000, 'c'), 0}});
    damaged[damaged.find(std::string(100000, 'c')) + 99000] = 'x';
    ASSERT_TRUE(test_support::UseResourceArchive(damaged));
    EXPECT_THROW(CertificateFiles(false), Common::Error);
    EXPECT_TRUE(test_support::ListDirectory(tmp_.path()).empty());
}

}  // namespace

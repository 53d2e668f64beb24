#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/services/product_dirs_detail.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::TempDir;

class FindInstalledUninstallDirTest : public testing::Test {
protected:
    void SetUp() override { Driver::detail::SetBaseDirectoryForTesting(base_.path().c_str()); }

    // A product folder of the base directory with an "uninstall/uninstall" of `mode` (0: none).
    void Product(const std::string& name, mode_t mode) {
        ASSERT_EQ(mkdir(base_.Join(name).c_str(), 0755), 0) << name;
        if (mode == 0) return;
        ASSERT_EQ(mkdir(base_.Join(name + "/uninstall").c_str(), 0755), 0) << name;
        const std::string script = base_.WriteFile(name + "/uninstall/uninstall", "#!/bin/sh\n");
        ASSERT_EQ(chmod(script.c_str(), mode), 0);
    }

    // The directories found, sorted: the products come in the order the base directory lists
    // them.
    std::vector<std::string> Found() const {
        std::vector<std::string> found;
        FindInstalledUninstallDir(found);
        std::sort(found.begin(), found.end());
        return found;
    }

    test_support::FakeDriverScope driver_;
    TempDir base_;
};

TEST_F(FindInstalledUninstallDirTest, ProductsWithAnExecutableUninstaller) {
    Product("Keepwell", 0755);
    Product("StorageServer", 0700);
    Product("NotExecutable", 0644);
    Product("NoUninstaller", 0);
    Product(".Hidden", 0755);
    // An "uninstall" that is a file, and a product that is a file.
    Product("FileInstead", 0);
    base_.WriteFile("FileInstead/uninstall", "");
    base_.WriteFile("Loose", "");
    EXPECT_EQ(Found(), (std::vector<std::string>{base_.Join("Keepwell/uninstall"),
                                                 base_.Join("StorageServer/uninstall")}));
}

TEST_F(FindInstalledUninstallDirTest, AMissingBaseDirectoryGivesNothing) {
    const std::string missing = base_.Join("missing");
    Driver::detail::SetBaseDirectoryForTesting(missing.c_str());
    EXPECT_TRUE(Found().empty());
    // The list is appended to.
    std::vector<std::string> found = {"kept"};
    FindInstalledUninstallDir(found);
    EXPECT_EQ(found, std::vector<std::string>{"kept"});
}

}  // namespace

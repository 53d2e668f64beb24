// The list of kernel releases with prebuilt modules, read from the data file of the resource
// archive or the package container.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/kernel_module.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace {

using List = std::vector<std::string>;

// Gives each test its own temporary directory for the extracted copies. Members are built in
// declaration order and destroyed in reverse, so driver_ exists before tmp_ and outlives it.
class BinaryModuleListTest : public testing::Test {
protected:
    // The body runs after both members are built, so tmp_ already has its path here although it is
    // declared further down.
    BinaryModuleListTest() { Options::tmpDir = tmp_.path().c_str(); }

    test_support::FakeDriverScope driver_;
    test_support::TempDir tmp_;
};

TEST_F(BinaryModuleListTest, ReadsOneReleasePerLine) {
    const struct {
        const char* name;
        std::string text;
        // Holds only the entries the text adds; the loop puts the list's earlier content in front.
        List releases;
    } kCases[] = {
        {"line feeds and carriage returns",
         "3.10.0-862.el7.x86_64\r\n4.18.0-80.el8.x86_64\n",
         {"3.10.0-862.el7.x86_64", "4.18.0-80.el8.x86_64"}},
        {"empty lines are kept",
         "3.10.0-862.el7.x86_64\n\n\r\n4.18.0-80.el8.x86_64",
         {"3.10.0-862.el7.x86_64", "", "", "4.18.0-80.el8.x86_64"}},
        {"a carriage return inside a line ends it", "2.6.32\rjunk\n", {"2.6.32"}},
        {"an empty file", "", {}},
    };
    for (const auto& c : kCases) {
        ASSERT_TRUE(test_support::UseResourceArchive(
            test_support::BuildZip({{"blkshot26_modules.lst", c.text}})));
        // A list that is not empty shows that loading appends: for the first case the result is
        // "kept" and then the two releases.
        List list = {"kept"};
        LoadBinaryModuleList(list);
        List expected = {"kept"};
        expected.insert(expected.end(), c.releases.begin(), c.releases.end());
        EXPECT_EQ(list, expected) << c.name;
        // The copy extracted for reading must be gone again after each load, also for the empty
        // file.
        EXPECT_EQ(test_support::ListDirectory(tmp_.path()), List{}) << c.name;
    }
}

TEST_F(BinaryModuleListTest, AListInNeitherArchiveIsLoggedAndGivesNothing) {
    // The archive itself is valid and only lacks the list, so the messages below come from the
    // missing member and not from an unreadable archive.
    ASSERT_TRUE(test_support::UseResourceArchive(test_support::BuildZip({{"def_config", ""}})));
    test_support::LogCapture log;
    List list;
    LoadBinaryModuleList(list);
    EXPECT_EQ(list, List{});
    // The error's own line, then the step's.
    EXPECT_EQ(log.Messages(), (List{"Data file blkshot26_modules.lst is not found.",
                                    "Data file blkshot26_modules.lst is not found."}));
    EXPECT_EQ(test_support::ListDirectory(tmp_.path()), List{});
}

}  // namespace

#include "linux_install/driver/services/packages_bundle.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/linux_install/driver/services/shell_bundle.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/faulty_file.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::BuildZip;

// A bundle file that counts the bytes read from it.
class CountingFile : public test_support::FaultyFile {
public:
    using FaultyFile::FaultyFile;
    void Read(void* buffer, uint64_t count, uint64_t& read) override {
        FaultyFile::Read(buffer, count, read);
        bytes_read += read;
    }
    uint64_t bytes_read = 0;
};

TEST(CheckPackagesBundleTest, AShellBundleIsHashedOncePerPath) {
    // Stored, so that the data are far larger than the header.
    const std::string zip = BuildZip({{"agent.rpm", std::string(1000000, 'a'), 0}});
    const std::string bytes = test_support::ShellBundle(zip);
    CountingFile first(bytes);
    CheckPackagesBundle(first, "/bundles/hashed-once");
    EXPECT_EQ(first.bytes_read, 4096 + zip.size());
    // Rewound for the zip reader.
    char start[11];
    ASSERT_TRUE(Read(first, start, sizeof start));
    EXPECT_EQ(std::string(start, sizeof start), "#!/bin/bash");

    CountingFile second(bytes);
    CheckPackagesBundle(second, "/bundles/hashed-once");
    EXPECT_EQ(second.bytes_read, 0u);
    CountingFile elsewhere(bytes);
    CheckPackagesBundle(elsewhere, "/bundles/another-path");
    EXPECT_EQ(elsewhere.bytes_read, 4096 + zip.size());
}

// A plain zip passes after its first 4096 bytes, and is looked at again the next time.
TEST(CheckPackagesBundleTest, APlainZipIsNeitherHashedNorRemembered) {
    const std::string zip = BuildZip({{"agent.rpm", std::string(100000, 'a'), 0}});
    for (int pass = 0; pass < 2; ++pass) {
        CountingFile file(zip);
        CheckPackagesBundle(file, "/bundles/plain");
        EXPECT_EQ(file.bytes_read, 4096u) << pass;
    }
}

}  // namespace

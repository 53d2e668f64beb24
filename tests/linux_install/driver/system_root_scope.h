// A machine for the driver's tests of the system it runs on: a temporary system root (the fixed
// files below it: "/proc/partitions", "/dev", "/etc", "/lib/modules"), a temporary directory as
// --tmp-dir, and the distribution rules, read afresh, from a "def_config" that the test gives
// in the resource archive. Everything goes back to the real machine when the scope ends.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "linux_install/driver/distro_rules_detail.h"
#include "linux_install/driver/registration_services.h"
#include "linux_install/engine/installer_detail.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace test_support {

class SystemRootScope {
public:
    SystemRootScope() {
        Engine::detail::SetSystemRootForTesting(root_.path());
        Driver::detail::ForgetDistroForTesting();
        Options::tmpDir = tmp_.path().c_str();
    }
    ~SystemRootScope() {
        Driver::detail::ForgetDistroForTesting();
        Engine::detail::SetSystemRootForTesting("");
    }
    SystemRootScope(const SystemRootScope&) = delete;
    SystemRootScope& operator=(const SystemRootScope&) = delete;

    // Writes the file at the absolute `path` below the root, making its folders.
    std::string Write(const std::string& path, const std::string& content) const {
        std::string folder = root_.path();
        for (size_t slash = path.find('/', 1); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            folder = root_.path() + path.substr(0, slash);
            mkdir(folder.c_str(), 0755);
        }
        return root_.WriteFile(path.substr(1), content);
    }

    // The resource archive holds `rules` as "def_config".
    static void UseRules(const std::string& rules) {
        EXPECT_TRUE(UseResourceArchive(BuildZip({ZipMember("def_config", rules)})));
    }
    // A distribution "test" with `flags` (a flags value of "def_config") that this root is.
    void BeDistribution(const std::string& flags) const {
        UseRules("test.file=/etc/test-release\ntest.substr=Test Linux\ntest.flags=" + flags + "\n");
        Write("/etc/test-release", "Test Linux 1.0\n");
    }

    const TempDir& root() const { return root_; }
    const TempDir& tmp() const { return tmp_; }

private:
    FakeDriverScope driver_;
    TempDir root_;
    TempDir tmp_;
};

}  // namespace test_support

// What the registration's tests share: the fake driver, the captured installer log, a base
// directory holding a fake registration tool, a fake role-script shell, recorded pauses instead
// of sleeps, a private registry and no proxy from the environment.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "linux_install/driver/services/product_dirs_detail.h"
#include "linux_install/registration/registration_seams.h"
#include "tests/core/common/registry/registry_test_root.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/fake_programs.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_servers.h"
#include "tests/support/temp_dir.h"

namespace registration_test {

inline std::vector<uint32_t>& Pauses() {
    static std::vector<uint32_t> pauses;
    return pauses;
}

class RegistrationTest : public ::testing::Test {
protected:
    RegistrationTest()
        : base_(dir_.Join("base")),
          tool_(base_ + "/RegisterAgentTool"),
          shell_(dir_.Join("sbin")),
          shell_path_(shell_.Add("veltsh")) {
        Driver::detail::SetBaseDirectoryForTesting(base_.c_str());
        Registration::detail::SetRoleShellForTesting(shell_path_.c_str());
        Registration::detail::SetSleepForTesting(
            [](uint32_t seconds) { Pauses().push_back(seconds); });
        Pauses().clear();
    }
    ~RegistrationTest() override {
        Registration::detail::SetSleepForTesting(nullptr);
        Registration::detail::SetRoleShellForTesting(nullptr);
        Registration::detail::SetServerPortForTesting(0);
        Registration::detail::SetClockForTesting(nullptr);
    }

    // The fake registration tool: logs its arguments, then runs `body`.
    void FakeTool(const std::string& body) { tool_.Add("RegisterAgent", body); }
    // The arguments of each call of the tool, without the program.
    std::vector<std::vector<std::string>> ToolCalls() const {
        std::vector<std::vector<std::string>> calls = tool_.Calls("RegisterAgent");
        for (auto& call : calls) call.erase(call.begin());
        return calls;
    }
    // The log's messages that begin with `prefix`.
    std::vector<std::string> LogLines(const std::string& prefix) const {
        std::vector<std::string> lines;
        for (const std::string& line : log_.Messages())
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        return lines;
    }

    test_support::FakeDriverScope driver_;
    test_support::LogCapture log_;
    test_support::TempDir dir_;
    registry_test::SystemDirectory registry_;
    test_support::NoProxyEnvironment no_proxy_;
    std::string base_;
    test_support::FakeProgramFolder tool_;
    test_support::FakeProgramFolder shell_;
    std::string shell_path_;
};

}  // namespace registration_test

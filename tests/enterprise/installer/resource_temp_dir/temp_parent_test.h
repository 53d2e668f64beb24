// The fixture of the temporary resources' tests: a test folder stands for "/tmp".
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "enterprise/common/strings/utf8.h"
#include "enterprise/installer/resource_temp_dir/temp_resources_detail.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/temp_dir.h"

namespace test_support {

inline constexpr char kTestBundle[] =
    "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";

class TempParentTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent_ = Common::U16StringFromUtf8(tmp_.path().c_str());
        Driver::detail::SetTempResourcesParentForTesting(parent_.c_str());
    }

    FakeDriverScope driver_;
    TempDir tmp_;  // stands for "/tmp"
    std::u16string parent_;
};

}  // namespace test_support

// The resource archive that the build makes for mvsetup (linux_install/driver/resources), for
// tests that run the driver over the data it ships.
#pragma once

#include <string>

namespace test_support {

// The archive's bytes.
std::string SampleResourceArchive();
// The bytes of the member `name`; throws std::runtime_error when the archive lacks it.
std::string SampleResourceMember(const std::string& name);

}  // namespace test_support

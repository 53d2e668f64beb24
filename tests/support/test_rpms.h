// Real RPM packages for the tests, built with the builder the package container's sample
// payload uses (tools/rpmbuild). A package is built the first time a test of this build tree
// asks for it and then kept in the build tree, so the tests of one run share it; a changed
// package is a new file.
#pragma once

#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tools/rpmbuild/rpm_build.h"

namespace test_support {

using rpmbuild::RpmPackage;

// The path of the package's file ("<name>-<version>-<release>.<arch>.rpm"), built on first use.
// Throws std::runtime_error when rpmbuild fails.
std::string TestRpm(const RpmPackage& package);

// Points HOME at a temporary folder while it lives. Debian's rpm keeps its default database in
// "~/.rpmdb", and even "rpm -qp" opens it: this keeps the tests away from the machine's.
class PrivateRpmHome {
public:
    PrivateRpmHome();
    const std::string& path() const { return home_.path(); }

private:
    TempDir home_;
    ScopedEnv variable_{"HOME"};
};

}  // namespace test_support

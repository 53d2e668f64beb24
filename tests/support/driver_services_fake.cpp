/*
 * Holds the one FakeDriver shared by the tests and puts it, the option variables and the testing
 * seams back to a known state. ResetDriver does that work, and FakeDriverScope runs it on both
 * construction and destruction, so scripted answers and recorded calls do not leak from one test
 * into the next. UseResourceArchive changes one of the same seams, so call it after the scope is
 * constructed.
 */
#include "tests/support/driver_services_fake.h"

#include "core/common/resource/resource_archive_detail.h"
#include "core/file/zipfile.h"
#include "enterprise/installer/resource_temp_dir/temp_resources_detail.h"
#include "linux_install/driver/services/kernel_info_detail.h"
#include "linux_install/driver/services/product_dirs_detail.h"
#include "linux_install/engine/install_conditions_detail.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/name_dependency_detail.h"
#include "tests/support/memory_zip.h"

namespace test_support {

std::string FakeText(const char* text) { return text != nullptr ? text : ""; }

FakeDriver& Fake() {
    static FakeDriver fake;
    return fake;
}

namespace {

void ResetDriver() {
    // Assigning over the object keeps references from Fake() valid, but references to elements
    // inside its containers do not survive.
    Fake() = FakeDriver();
    TextUiActive = 0;
    OAuth2Allowed = 1;
    Options::packagesBundle = nullptr;
    Options::uninstall = 0;
    Options::debug = 0;
    Options::remoteInstall = 0;
    Options::skipPrereqCheck = 0;
    Options::tmpDir = nullptr;
    Options::nimbrel = nullptr;
    Options::login = nullptr;
    Options::password = nullptr;
    Options::token = nullptr;
    Options::qmsAddress = nullptr;
    Options::qmsLogin = nullptr;
    Options::qmsPassword = nullptr;
    Options::qdm = 0;
    Options::httpProxyHost = nullptr;
    Options::httpProxyPort = 0;
    Options::httpProxyLogin = nullptr;
    Options::httpProxyPassword = nullptr;
    Driver::detail::SetKernelReleaseForTesting(nullptr);
    Engine::detail::ForgetGlibcVersionForTesting();
    Engine::detail::SetShellVersionCommandForTesting(nullptr);
    Driver::detail::SetTempResourcesParentForTesting(nullptr);
    Driver::detail::SetBaseDirectoryForTesting(nullptr);
    Common::detail::SetResourceDirForTesting(nullptr);
    InstallerLog::SetFile(nullptr);
    InstallerLog::SetLevel(InstallerLog::kInfo);
}

}  // namespace

FakeDriverScope::FakeDriverScope() { ResetDriver(); }

FakeDriverScope::~FakeDriverScope() { ResetDriver(); }

bool UseResourceArchive(const std::string& bytes) {
    si_dir* archive = OpenZipFile(MemoryFileWith(bytes));
    // Returning before the seam is set leaves the current resource archive in place when the bytes
    // cannot be opened.
    if (archive == nullptr) return false;
    Common::detail::SetResourceDirForTesting(archive);
    return true;
}

}  // namespace test_support

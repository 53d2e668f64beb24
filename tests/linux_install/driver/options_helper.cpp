// Parses its command line as mvsetup does, in a fresh process: binds the system's popt, runs
// ParseOptions over its arguments (its argv[0] as the program's name) and prints each option
// variable that the parse changed as "name=value" (the flags, then the texts), then
// "OAuth2Allowed=0" when the rules cleared it. A failure is shown as the run shows it, with its
// exit status.
#include <cstdio>
#include <exception>

#include "linux_install/driver/library_binding.h"
#include "linux_install/driver/options.h"
#include "linux_install/driver/services/run_failure.h"
#include "tests/support/system_language_seam.h"

namespace {

struct Flag {
    const char* name;
    const int* value;
};
struct Text {
    const char* name;
    const char* const* value;
};

void PrintChanged() {
    const Flag kFlags[] = {
        {"version", &Options::version},
        {"product-info", &Options::productInfo},
        {"blkshot-list", &Options::blkshotList},
        {"components-list", &Options::componentsList},
        {"auto", &Options::autoMode},
        {"skip-prereq-check", &Options::skipPrereqCheck},
        {"force-weak-blkshot", &Options::forceWeakBlkshot},
        {"skip-svc-start", &Options::skipSvcStart},
        {"strict", &Options::strict},
        {"nodeps", &Options::nodeps},
        {"uninstall", &Options::uninstall},
        {"purge", &Options::purge},
        {"disable-native-shared", &Options::disableNativeShared},
        {"debug", &Options::debug},
        {"auto-update", &Options::autoUpdate},
        {"remote-install", &Options::remoteInstall},
        {"skip-registration", &Options::skipRegistration},
        {"register-with-credentials", &Options::registerWithCredentials},
        {"qdm", &Options::qdm},
        {"http-proxy-port", &Options::httpProxyPort},
    };
    const Text kTexts[] = {
        {"tmp-dir", &Options::tmpDir},
        {"id", &Options::id},
        {"ssl", &Options::ssl},
        {"port", &Options::port},
        {"nimbrel", &Options::nimbrel},
        {"login", &Options::login},
        {"password", &Options::password},
        {"token", &Options::token},
        {"qms-address", &Options::qmsAddress},
        {"qms-login", &Options::qmsLogin},
        {"qms-password", &Options::qmsPassword},
        {"http-proxy-host", &Options::httpProxyHost},
        {"http-proxy-login", &Options::httpProxyLogin},
        {"http-proxy-password", &Options::httpProxyPassword},
        {"packages-bundle", &Options::packagesBundle},
        {"language", &Options::language},
    };
    for (const Flag& flag : kFlags) {
        if (*flag.value != 0) printf("%s=%d\n", flag.name, *flag.value);
    }
    for (const Text& text : kTexts) {
        if (*text.value != nullptr) printf("%s=%s\n", text.name, *text.value);
    }
    if (OAuth2Allowed == 0) printf("OAuth2Allowed=0\n");
}

}  // namespace

int main(int argc, char** argv) {
    ResolveProgramPath(argv);
    Binding::LoadPoptLibrary(Binding::kPoptSystemNames, "/nonexistent/libpopt.so", true);
    try {
        ParseOptions(argc, argv);
    } catch (...) {
        return ReportRunFailure(std::current_exception());
    }
    PrintChanged();
    return 0;
}

// The command line of mvsetup: one process-wide variable per option (those that the engine and
// the registration read are declared in engine_services.h and registration_services.h), filled
// by one parse through popt, and the rules that tie the options together.
#pragma once

#include "linux_install/driver/registration_services.h"

namespace Options {
extern int version;           // --version, -v
extern int productInfo;       // --product-info
extern int blkshotList;       // --blkshot-list
extern int componentsList;    // --components-list
extern int autoMode;          // --auto, -a: unattended; also set by --auto-update
extern int forceWeakBlkshot;  // --force-weak-blkshot
extern int skipSvcStart;      // --skip-svc-start
extern int strict;            // --strict, -t
extern int nodeps;            // --nodeps, -n
extern int purge;             // --purge; implies --uninstall
// --disable-native-shared, -s: the library bindings skip the system's popt, newt and slang.
extern int disableNativeShared;
extern int autoUpdate;               // --auto-update (hidden)
extern const char* id;               // --id, -i: comma-separated feature ids
extern const char* ssl;              // --ssl, -e
extern const char* port;             // --port, -p
extern int skipRegistration;         // --skip-registration
extern int registerWithCredentials;  // --register-with-credentials
extern const char* language;         // --language
}  // namespace Options

// Parses the command line once and applies the option rules. A bad option or a stray argument
// prints its message on standard error and the usage on standard output and throws ExitError 0;
// conflicting options throw FatalError. popt must be bound (Binding::LoadPoptLibrary).
// argv[0] is the program's base name; a name ending in ".inst" loses that ending.
void ParseOptions(int argc, char** argv);

// FatalError "Options '<a>' and '<b>' are mutually exclusive."
[[noreturn]] void ReportOptionConflict(const char* a, const char* b);
// FatalError "Please specify the HTTP proxy IP/name" when a proxy port (not 0), login or
// password is given without a proxy host.
void CheckProxyOptions();

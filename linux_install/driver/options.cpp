/*
 * Turns the command line into the Options variables by giving popt a table built from kRows, then
 * settles how the options affect one another. ParseOptions builds the table, lets popt store the
 * values in a single call, rejects bad or leftover arguments and only then applies the rules. The
 * rules also clear OAuth2Allowed for runs that are unattended or bring their own credentials.
 * Failures leave as exceptions: ExitError after a usage text, FatalError for options that
 * contradict each other.
 */
#include "linux_install/driver/options.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/common/resource/resource_languages.h"
#include "linux_install/driver/library_binding.h"
#include "linux_install/driver/popt_functions.h"
#include "linux_install/engine/console_message.h"
#include "linux_install/engine/installer_errors.h"

namespace {

constexpr uint32_t kMsgBadOption = 171;
constexpr uint32_t kMsgStrayArgument = 172;
constexpr uint32_t kMsgConflict = 4129;
constexpr uint32_t kMsgProxyHostMissing = 4130;

constexpr unsigned int kFlag = POPT_ARG_NONE;
constexpr unsigned int kString = POPT_ARG_STRING;
constexpr unsigned int kHidden = POPT_ARGFLAG_DOC_HIDDEN;

// One option: its description is the literal, or else the catalog message `message` in the
// console charset.
struct OptionRow {
    const char* long_name;
    char short_name;
    unsigned int arg_info;
    void* variable;
    const char* description;
    uint32_t message;
};

// popt writes through the untyped `variable` pointer, so the compiler cannot check a row: kFlag
// and POPT_ARG_INT need an int, kString needs a const char*. A message of 0 selects the literal
// description.
const OptionRow kRows[] = {
    {"version", 'v', kFlag, &Options::version, nullptr, 595},
    {"product-info", 0, kFlag, &Options::productInfo, "print product info", 0},
    {"blkshot-list", 0, kFlag, &Options::blkshotList, "print binary blkshot versions", 0},
    {"components-list", 0, kFlag, &Options::componentsList, "print installer components", 0},
    {"auto", 'a', kFlag, &Options::autoMode, nullptr, 593},
    {"skip-prereq-check", 0, kFlag, &Options::skipPrereqCheck, "skip prerequisites check", 0},
    {"force-weak-blkshot", 0, kFlag, &Options::forceWeakBlkshot,
     "force weak blkshot(do not try to build)", 0},
    {"skip-svc-start", 0, kFlag, &Options::skipSvcStart, "skip services start", 0},
    {"strict", 't', kFlag, &Options::strict, "make all warnings into errors", 0},
    {"nodeps", 'n', kFlag, &Options::nodeps, nullptr, 589},
    {"uninstall", 'u', kFlag, &Options::uninstall, nullptr, 594},
    {"purge", 0, kFlag, &Options::purge, nullptr, 590},
    {"disable-native-shared", 's', kFlag, &Options::disableNativeShared, nullptr, 586},
    {"debug", 'd', kFlag, &Options::debug, "verbose log information", 0},
    {"auto-update", 0, kFlag | kHidden, &Options::autoUpdate, "auto update flag", 0},
    {"remote-install", 0, kFlag | kHidden, &Options::remoteInstall, "remote installation flag", 0},
    {"tmp-dir", 0, kString, &Options::tmpDir, nullptr, 592},
    {"id", 'i', kString, &Options::id, nullptr, 587},
    {"ssl", 'e', kString, &Options::ssl, "use ssl", 0},
    {"port", 'p', kString, &Options::port, "port address", 0},
    {"skip-registration", 0, kFlag, &Options::skipRegistration, "skip registration on nimbrel/qms",
     0},
    {"nimbrel", 'C', kString, &Options::nimbrel, nullptr, 4162},
    {"login", 'g', kString, &Options::login, nullptr, 4164},
    {"password", 'w', kString, &Options::password, nullptr, 4165},
    {"token", 0, kString, &Options::token, nullptr, 4166},
    {"register-with-credentials", 0, kFlag, &Options::registerWithCredentials, nullptr, 4163},
    {"qms-address", 0, kString | kHidden, &Options::qmsAddress, "qms address", 0},
    {"qms-login", 0, kString | kHidden, &Options::qmsLogin, "qms login", 0},
    {"qms-password", 0, kString | kHidden, &Options::qmsPassword, "qms password", 0},
    {"qdm", 'M', kFlag | kHidden, &Options::qdm, "role qdm", 0},
    {"http-proxy-host", 0, kString, &Options::httpProxyHost, nullptr, 4158},
    {"http-proxy-port", 0, POPT_ARG_INT, &Options::httpProxyPort, nullptr, 4161},
    {"http-proxy-login", 0, kString, &Options::httpProxyLogin, nullptr, 4159},
    {"http-proxy-password", 0, kString, &Options::httpProxyPassword, nullptr, 4160},
    {"packages-bundle", 'B', kString, &Options::packagesBundle, "bundle with packages file name",
     0},
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

// "force language" and the languages of the archive's "locales".
std::string LanguageDescription() {
    // The first language is added without a comma and the rest with one, so "en" and "de" end the
    // text as ":en,de".
    const std::vector<std::string> languages = Common::LoadLanguageList();
    if (languages.empty()) return "force language, no languages available";
    std::string text = "force language, available languages:" + languages[0];
    for (size_t i = 1; i < languages.size(); ++i) text += "," + languages[i];
    return text;
}

// The rows, then the language, popt's help options and the end of the table; built once.
const poptOption* OptionTable() {
    // Static storage starts zeroed, so the last of the three extra entries stays all null, which
    // is the end mark that popt looks for. It also keeps the table in place for as long as a
    // context points to it.
    static poptOption table[kRowCount + 3];
    // The "language" entry keeps a pointer into this string, so it has to live as long as the
    // table.
    static std::string language;
    // A long name in the first entry shows that an earlier call has filled the table.
    if (table[0].longName != nullptr) return table;
    for (size_t i = 0; i < kRowCount; ++i) {
        const OptionRow& row = kRows[i];
        const char* description = row.message != 0 ? ConsoleMessage(row.message) : row.description;
        table[i] = {row.long_name, row.short_name, row.arg_info, row.variable, 0,
                    description,   nullptr};
    }
    language = LanguageDescription();
    table[kRowCount] = {"language", 0, kString, &Options::language, 0, language.c_str(), nullptr};
    // popt's help table lives in the library loaded at run time, so its address is looked up here
    // and the library must be bound before the table is built.
    table[kRowCount + 1] = {nullptr,
                            0,
                            POPT_ARG_INCLUDE_TABLE,
                            Binding::ResolveSymbol("poptHelpOptions"),
                            0,
                            "Help options:",
                            nullptr};
    return table;
}

// Cuts a program name that ends in ".inst" there ("linux_agent.inst" is "linux_agent").
void CutInstSuffix(char* name) {
    static const char kSuffix[] = ".inst";
    char* at = strstr(name, kSuffix);
    // kSuffix counts 5 characters without its null, so at[5] is the character after ".inst". In
    // "setup.install" that is 'a' and the name stays whole.
    if (at != nullptr && at[sizeof kSuffix - 1] == '\0') *at = '\0';
}

// Prints popt's usage on standard output and ends the run with status 0.
[[noreturn]] void ExitWithUsage(poptContext context) {
    poptPrintUsage(context, stdout, 0);
    // The throw would not release the context, so it is freed here, after the usage text that
    // still needs it.
    poptFreeContext(context);
    throw ExitError(0);
}

// Order matters here: auto-update sets autoMode before the token rules read it. For example,
// "--auto-update --token=x" reaches the token branch with autoMode 1 and clears OAuth2Allowed,
// while "--token=x" alone leaves it as it was.
void ApplyOptionRules() {
    if (Options::purge) Options::uninstall = 1;
    if (Options::autoUpdate) {
        Options::autoMode = 1;
        if (Options::token == nullptr) OAuth2Allowed = 0;
    }
    // A token excludes the other ways to give credentials, and the first clash found is the one
    // reported.
    if (Options::token != nullptr) {
        if (Options::registerWithCredentials)
            ReportOptionConflict("--register-with-credentials", "--token");
        if (Options::login != nullptr) ReportOptionConflict("--login", "--token");
        if (Options::password != nullptr) ReportOptionConflict("--password", "--token");
        if (Options::autoMode) OAuth2Allowed = 0;
    } else if (!Options::autoUpdate) {
        // Without a token, an unattended run or any sign of a login and password turns OAuth2 off.
        // Auto-update without a token has done so above.
        if (Options::autoMode || Options::registerWithCredentials || Options::login != nullptr ||
            Options::password != nullptr)
            OAuth2Allowed = 0;
    }
    CheckProxyOptions();
}

}  // namespace

void ParseOptions(int argc, char** argv) {
    const poptOption* table = OptionTable();
    const char* program = "mvsetup";
    if (argc > 0 && argv[0] != nullptr) {
        // The cut is made in argv[0] itself, so popt and the messages below see the shortened
        // name.
        CutInstSuffix(argv[0]);
        program = argv[0];
    }
    poptContext context = poptGetContext("mvsetup", argc, const_cast<const char**>(argv), table, 0);
    // Aliases from popt's configuration files must be in place before the arguments are read.
    poptReadDefaultConfig(context, 1);
    // The table's own entries have a `val` of 0, so popt stores their values without returning.
    // One call therefore covers the whole command line: -1 means that the end was reached, and
    // anything lower is an error.
    const int result = poptGetNextOpt(context);
    if (result < -1) {
        // The catalog text is itself the printf format, so each translation has to take three
        // strings in this order: program, option and reason.
        fprintf(stderr, ConsoleMessage(kMsgBadOption), program,
                poptBadOption(context, POPT_BADOPTION_NOALIAS), poptStrerror(result));
        ExitWithUsage(context);
    }
    // popt keeps what is not an option as a plain argument; mvsetup takes none, so the first one
    // ends the run.
    if (const char* stray = poptGetArg(context)) {
        fprintf(stderr, ConsoleMessage(kMsgStrayArgument), program, stray);
        ExitWithUsage(context);
    }
    poptFreeContext(context);
    ApplyOptionRules();
}

void ReportOptionConflict(const char* a, const char* b) {
    FatalError error;
    error.FormatMessage(kMsgConflict, a, b);
    throw error;
}

void CheckProxyOptions() {
    // A host is enough by itself. Without one, a port of 0 counts as not given and passes.
    if (Options::httpProxyHost != nullptr) return;
    if (Options::httpProxyPort != 0 || Options::httpProxyLogin != nullptr ||
        Options::httpProxyPassword != nullptr) {
        FatalError error;
        error.FormatMessage(kMsgProxyHostMissing);
        throw error;
    }
}

/*
 * Builds the client's error records and joins their chains. Both makers take the message text from
 * one table keyed by error code, and the exit-details maker also attaches two parameters. Joining
 * copies the records of the first chain up to its last coded one and hangs the second chain behind
 * them, so both inputs stay intact.
 */
#include "enterprise/tools/upgrade/client/upgrade_errors.h"

#include <cstdio>

#include "core/common/error_parameters.h"
#include "core/common/messages.h"

namespace EnterpriseUpgrade {

namespace {

// The catalog messages of the records.
struct ErrorMessage {
    uint32_t code;
    uint32_t message;
};

constexpr ErrorMessage kMessages[] = {
    {kErrorAtExitDetails, 4450},         {kErrorInterrupted, 4451},
    {kErrorSomeActionsFailed, 4452},     {kErrorUnknownStatus, 4453},
    {kErrorCannotResolveLocation, 4455},
};

const char16_t* TextOf(uint32_t code) {
    for (const ErrorMessage& entry : kMessages) {
        if (entry.code == code) return Common::GetMessageText(entry.message);
    }
    return nullptr;
}

// The order must match the values MakeExitDetails passes; the flag is true for the UTF-16 one.
constexpr Common::ErrorParameter kExitDetailsParameters[] = {{"ExitCode", false}, {"Stderr", true}};
constexpr Common::ErrorParameterKind kExitDetailsKind = {kExitDetailsParameters, 2,
                                                         "ExitCode,Stderr,$module"};

// The records of a chain from `record` to `last`, followed by `tail`. The records stay as they
// are: each is shared by its chain, so SetCause links a copy of it.
Common::Error Relink(Common::ErrorInfo* record, Common::ErrorInfo* last,
                     const Common::Error& tail) noexcept {
    Common::Error link(record);
    // The recursion builds from the far end: for records A1, A2 and tail B, A2's copy gets B as
    // its cause, then A1's copy gets that chain.
    link.SetCause(record == last ? tail : Relink(record->next, last, tail));
    return link;
}

}  // namespace

Common::Error MakeUpgradeError(uint32_t code, const Common::ErrorSite& site) noexcept {
    return Common::Error(code, TextOf(code), site);
}

Common::Error MakeExitDetails(int64_t exit_code, const std::u16string& standard_error,
                              const Common::ErrorSite& site) noexcept {
    // The longest value, -9223372036854775808, takes 20 characters and a zero, so it fits.
    char code_text[24];
    snprintf(code_text, sizeof code_text, "%lli", static_cast<long long>(exit_code));
    return Common::MakeParameterError<kExitDetailsKind>(kErrorAtExitDetails,
                                                        TextOf(kErrorAtExitDetails),
                                                        {code_text, standard_error.c_str()}, site);
}

Common::Error AppendCause(const Common::Error& a, const Common::Error& b) noexcept {
    if (!b.Failed()) return a;
    if (!a.Failed()) return b;
    Common::ErrorInfo* last = nullptr;
    for (Common::ErrorInfo* record = a.GetHead(); record != nullptr; record = record->next) {
        // Keeps the latest match, so records of `a` behind the last coded one do not reach the
        // result.
        if (record->code != 0) last = record;
    }
    return Relink(a.GetHead(), last, b);
}

}  // namespace EnterpriseUpgrade

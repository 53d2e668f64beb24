/*
 * Holds the library's message texts and builds its traced errors. GetModuleMessage picks a text by
 * the enumerator's position, and MakeTracedError adds the constant trace level to a given code and
 * text.
 */
#include "enterprise/common/por/module_error.h"

#include "core/common/error_parameters.h"

namespace Por {

namespace {

// The entries must stay in the order of ModuleMessage: kElementNotFound has the value 5 and picks
// the sixth text. The first text is two adjacent literals joined into one.
const char16_t* const kModuleMessages[] = {
    u"POR: There is a mismatch in object internal structure. Expected object type is '{0}', "
    u"actual object type is '{1}'.",
    u"POR: Null units are forbidden.",
    u"POR: Failed to check range inclusion.",
    u"POR: Object internal structure mismatch.",
    u"POR: Name '{0}' of the trait is not registered for pattern.",
    u"POR: Element '{0}' cannot be found.",
};

const char* const kTracedIntegers[] = {"TraceLevel"};
const Common::ErrorParameterKind kTracedKind = {nullptr, 0, "TraceLevel,$module", kTracedIntegers,
                                                1};
constexpr uint64_t kTraceLevel = 1;

}  // namespace

const char16_t* GetModuleMessage(ModuleMessage message) noexcept {
    return kModuleMessages[static_cast<size_t>(message)];
}

Common::Error MakeTracedError(uint32_t code, const char16_t* text,
                              const Common::ErrorSite& site) noexcept {
    return Common::MakeParameterError<kTracedKind>(code, text, {}, {kTraceLevel}, site);
}

}  // namespace Por

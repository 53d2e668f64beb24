/*
 * Turns two kind indexes into a readable mismatch error. Building the error is kept apart from
 * throwing it, so that a visitor can throw it as a plain Common::Error while RaiseTypeMismatch
 * wraps the same error in ModuleError.
 */
#include "enterprise/common/por/types_mismatch.h"

#include <cstdio>

#include "enterprise/common/por/module_error.h"
#include "enterprise/common/strings/placeholders.h"

namespace Por {

namespace {

constexpr char kSourceFile[] = "enterprise/common/por/types_mismatch";

constexpr size_t kNameRowSize = 17;
// Indexed by kind, so the names must stay in the order of the kind indexes: 6 gives "dword" and 13
// gives "string".
const char kValueTypeNames[View::kNoValueType][kNameRowSize] = {
    "nil",    "boolean", "byte", "sbyte", "word",   "sword", "dword", "sdword",    "qword",
    "sqword", "double",  "blob", "guid",  "string", "error", "array", "composite",
};

std::u16string Widen(const char* text) {
    std::u16string wide;
    // The cast keeps a byte above 0x7f from being sign-extended where char is signed.
    for (; *text != 0; ++text) wide.push_back(static_cast<unsigned char>(*text));
    return wide;
}

}  // namespace

std::u16string GetValueTypeName(uint32_t index) {
    // kNoValueType itself has no row, so a unit that visited nothing is reported by its number.
    if (index < View::kNoValueType) return Widen(kValueTypeNames[index]);
    char digits[24];
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(index));
    return Widen(digits);
}

Common::Error MakeTypeMismatchError(uint32_t expected, uint32_t actual) {
    const std::u16string text =
        Common::FormatPlaceholdersW(GetModuleMessage(ModuleMessage::kTypeMismatch),
                                    {GetValueTypeName(expected), GetValueTypeName(actual)});
    return MakeTracedError(kTypeMismatchError, text.c_str(),
                           COMMON_ERROR_SITE(kSourceFile, "MakeTypeMismatchError", 50));
}

void RaiseTypeMismatch(uint32_t expected, uint32_t actual) {
    throw ModuleError(MakeTypeMismatchError(expected, actual));
}

}  // namespace Por

// The object model library's errors: their codes, their texts and the error type it raises.
#pragma once

#include <cstdint>
#include <utility>

#include "core/common/error.h"

namespace Por {

// Facility 0xfa.
constexpr uint32_t kTypeMismatchError = 0xfa000a;
constexpr uint32_t kNullUnitError = 0xfa000b;
constexpr uint32_t kPatternError = 0xfa000e;
constexpr uint32_t kElementNotFoundError = 0xfa0020;

// The library's own English texts; "{0}" and "{1}" are filled in by the raiser.
enum class ModuleMessage {
    kTypeMismatch,  // '{0}' the expected kind, '{1}' the actual one
    kNullUnits,
    kRangeInclusion,
    kStructureMismatch,
    kPatternNotRegistered,  // '{0}' the trait's name
    kElementNotFound,       // '{0}' the element's name
};

const char16_t* GetModuleMessage(ModuleMessage message) noexcept;

// An error of the library's traced record kind: the integer parameter "TraceLevel" is 1 and the
// name list "TraceLevel,$module"; the text is copied into the record.
Common::Error MakeTracedError(uint32_t code, const char16_t* text,
                              const Common::ErrorSite& site) noexcept;

// What the library throws where a caller may want to tell its errors from others'; it holds
// the same chain as the error it is made of.
class ModuleError : public Common::Error {
public:
    explicit ModuleError(Common::Error error) noexcept : Common::Error(std::move(error)) {}
};

}  // namespace Por

// Record kinds with named parameters: a message record whose text references are followed
// by one reference per text parameter, each placed by the rule of the message kind (kept by
// pointer when it lies in the active catalog, copied behind the record otherwise), and then by
// the 64-bit values of its integer parameters.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "core/common/error.h"

namespace Common {

struct ErrorParameter {
    const char* name;
    bool wide;  // UTF-16 (GetWideParameter) or narrow (GetNarrowParameter)
};

// A kind is a static table of its text parameters in record order, the list of all its names
// that GetParameterNames answers ("a,b,$module"), and the names of its integer parameters.
struct ErrorParameterKind {
    const ErrorParameter* parameters;
    size_t count;
    const char* names;
    const char* const* integers = nullptr;
    size_t integer_count = 0;
};

// The message text of such a record (reference slot 0).
void GetParameterRecordText(const ErrorInfo* record, std::u16string& text);

// Integer parameter `index` of a record whose references are `reference_count` slots.
uint64_t GetIntegerParameterValue(const ErrorInfo* record, size_t reference_count, size_t index);

// Kinds have at most kMaxErrorParameters text and kMaxErrorParameters integer parameters.
constexpr size_t kMaxErrorParameters = 7;

// The operations table of a kind; instantiate with a kind of static storage duration.
template <const ErrorParameterKind& Kind>
struct ErrorParameterOps {
    // The reference slot of parameter `name` of the given type, or 0 when the kind has none.
    static size_t Slot(const char* name, bool wide) {
        for (size_t i = 0; i < Kind.count; ++i) {
            if (Kind.parameters[i].wide == wide && std::strcmp(Kind.parameters[i].name, name) == 0)
                return i + 1;
        }
        return 0;
    }
    static const char* Narrow(const ErrorInfo* record, const char* name) {
        const size_t slot = Slot(name, false);
        if (slot == 0) return ErrorInfoModuleParameter(record, name);
        return static_cast<const char*>(GetErrorInfoReference(record, slot));
    }
    static const char16_t* Wide(const ErrorInfo* record, const char* name) {
        const size_t slot = Slot(name, true);
        return slot == 0 ? nullptr
                         : static_cast<const char16_t*>(GetErrorInfoReference(record, slot));
    }
    static uint64_t Integer(const ErrorInfo* record, const char* name) {
        for (size_t i = 0; i < Kind.integer_count && i < kMaxErrorParameters; ++i) {
            if (std::strcmp(Kind.integers[i], name) == 0)
                return GetIntegerParameterValue(record, ReferenceCount(), i);
        }
        return 0;
    }
    static const char* Names(const ErrorInfo*) { return Kind.names; }
    static constexpr size_t ReferenceCount() {
        return 1 + (Kind.count < kMaxErrorParameters ? Kind.count : kMaxErrorParameters);
    }

    static constexpr ErrorInfoOps kOps = {FreeErrorInfoBytes,
                                          CloneErrorInfoBytes,
                                          GetParameterRecordText,
                                          Integer,
                                          Narrow,
                                          Wide,
                                          Names};
};

// A new error of a parameter kind: `values` are the text parameters in the kind's order (a null
// or missing value is stored as absent), `integers` the integer parameters in the kind's order
// (a missing one is 0). Code 0 gives the empty error; memory exhaustion gives the out-of-memory
// record.
Error MakeParameterError(uint32_t code, const ErrorInfoOps* ops, const ErrorParameterKind& kind,
                         const char16_t* message, std::initializer_list<const void*> values,
                         std::initializer_list<uint64_t> integers, const ErrorSite& site) noexcept;

template <const ErrorParameterKind& Kind>
Error MakeParameterError(uint32_t code, const char16_t* message,
                         std::initializer_list<const void*> values,
                         std::initializer_list<uint64_t> integers, const ErrorSite& site) noexcept {
    return MakeParameterError(code, &ErrorParameterOps<Kind>::kOps, Kind, message, values, integers,
                              site);
}

template <const ErrorParameterKind& Kind>
Error MakeParameterError(uint32_t code, const char16_t* message,
                         std::initializer_list<const void*> values,
                         const ErrorSite& site) noexcept {
    return MakeParameterError<Kind>(code, message, values, {}, site);
}

}  // namespace Common

// Record kinds with named text parameters: a message record whose text references are followed
// by one reference per parameter, each placed by the rule of the message kind (kept by pointer
// when it lies in the active catalog, copied behind the record otherwise).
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

// A kind is a static table of its parameters in record order and the list of their names that
// GetParameterNames answers ("a,b,$module").
struct ErrorParameterKind {
    const ErrorParameter* parameters;
    size_t count;
    const char* names;
};

// The message text of such a record (reference slot 0).
void GetParameterRecordText(const ErrorInfo* record, std::u16string& text);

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
    static const char* Names(const ErrorInfo*) { return Kind.names; }

    static constexpr ErrorInfoOps kOps = {FreeErrorInfoBytes,
                                          CloneErrorInfoBytes,
                                          GetParameterRecordText,
                                          ErrorInfoNoIntParameter,
                                          Narrow,
                                          Wide,
                                          Names};
};

// A new error of a parameter kind: `values` are the parameters in the kind's order; a null or
// missing value is stored as absent. Kinds have at most kMaxErrorParameters parameters. Code 0
// gives the empty error; memory exhaustion gives the out-of-memory record.
constexpr size_t kMaxErrorParameters = 7;
Error MakeParameterError(uint32_t code, const ErrorInfoOps* ops, const ErrorParameterKind& kind,
                         const char16_t* message, std::initializer_list<const void*> values,
                         const ErrorSite& site) noexcept;

template <const ErrorParameterKind& Kind>
Error MakeParameterError(uint32_t code, const char16_t* message,
                         std::initializer_list<const void*> values,
                         const ErrorSite& site) noexcept {
    return MakeParameterError(code, &ErrorParameterOps<Kind>::kOps, Kind, message, values, site);
}

}  // namespace Common

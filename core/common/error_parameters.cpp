/*
 * Creates and reads error records with a fixed layout: the ErrorInfo header, 8-byte reference
 * slots (message in slot 0, then the text parameters), then 64-bit integers. Writing and reading
 * compute the same offsets, so a layout change has to be made on both sides.
 */
#include "core/common/error_parameters.h"

#include <cstring>

namespace Common {

void GetParameterRecordText(const ErrorInfo* record, std::u16string& text) {
    const auto* message = static_cast<const char16_t*>(GetErrorInfoReference(record, 0));
    text.assign(message ? message : u"");
}

uint64_t GetIntegerParameterValue(const ErrorInfo* record, size_t reference_count, size_t index) {
    // With 3 references, integer 1 lies 32 bytes past the header. The index is not checked here,
    // so it must be below the kind's integer count.
    uint64_t value;
    std::memcpy(&value,
                reinterpret_cast<const unsigned char*>(record) + sizeof(ErrorInfo) +
                    (reference_count + index) * sizeof(uint64_t),
                sizeof value);
    return value;
}

Error MakeParameterError(uint32_t code, const ErrorInfoOps* ops, const ErrorParameterKind& kind,
                         const char16_t* message, std::initializer_list<const void*> values,
                         std::initializer_list<uint64_t> integers, const ErrorSite& site) noexcept {
    if (code == 0) return Error();
    // Message first, then every parameter slot of the kind.
    ErrorInfoText texts[kMaxErrorParameters + 1] = {};
    // The clamp keeps `count` within the eight elements of `texts`; a kind with 2 text parameters
    // gives 3.
    const size_t count = 1 + (kind.count < kMaxErrorParameters ? kind.count : kMaxErrorParameters);
    texts[0] = {message, true};
    size_t at = 1;
    for (const void* value : values) {
        if (at == count) break;
        texts[at++].data = value;
    }
    // Also covers parameters without a value, whose data stays null.
    for (size_t i = 1; i < count; ++i) texts[i].wide = kind.parameters[i - 1].wide;
    // The integers follow the references, in the bytes the record keeps for its own fields.
    const size_t integer_count =
        kind.integer_count < kMaxErrorParameters ? kind.integer_count : kMaxErrorParameters;
    ErrorInfo* record =
        AllocateErrorInfo(code, ops, site, texts, count, integer_count * sizeof(uint64_t));
    if (record == nullptr) return Error(GetOutOfMemoryErrorInfo());
    unsigned char* slots =
        reinterpret_cast<unsigned char*>(record) + sizeof(ErrorInfo) + count * sizeof(uint64_t);
    size_t index = 0;
    for (uint64_t value : integers) {
        // Surplus integers are dropped, because only `integer_count` slots were reserved.
        if (index == integer_count) break;
        std::memcpy(slots + index++ * sizeof(uint64_t), &value, sizeof value);
    }
    return Error(record);
}

}  // namespace Common

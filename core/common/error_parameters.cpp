#include "core/common/error_parameters.h"

namespace Common {

void GetParameterRecordText(const ErrorInfo* record, std::u16string& text) {
    const auto* message = static_cast<const char16_t*>(GetErrorInfoReference(record, 0));
    text.assign(message ? message : u"");
}

Error MakeParameterError(uint32_t code, const ErrorInfoOps* ops, const ErrorParameterKind& kind,
                         const char16_t* message, std::initializer_list<const void*> values,
                         const ErrorSite& site) noexcept {
    if (code == 0) return Error();
    // Message first, then every parameter slot of the kind.
    ErrorInfoText texts[kMaxErrorParameters + 1] = {};
    const size_t count = 1 + (kind.count < kMaxErrorParameters ? kind.count : kMaxErrorParameters);
    texts[0] = {message, true};
    size_t at = 1;
    for (const void* value : values) {
        if (at == count) break;
        texts[at++].data = value;
    }
    for (size_t i = 1; i < count; ++i) texts[i].wide = kind.parameters[i - 1].wide;
    ErrorInfo* record = AllocateErrorInfo(code, ops, site, texts, count);
    return Error(record ? record : GetOutOfMemoryErrorInfo());
}

}  // namespace Common

#include "processor/converter_icu.h"

#include <unicode/ucnv_err.h>

namespace Processor {

ConverterICU::~ConverterICU() {
    if (handle_ != nullptr) ucnv_close(handle_);
}

// Without a handle no size can be known; 0 tells the caller so.
uint32_t ConverterICU::MaxBytesForLength(size_t count) {
    if (handle_ == nullptr) return 0;
    return static_cast<uint32_t>(ucnv_getMaxCharSize(handle_) * count);
}

uint32_t ConverterICU::MaxBytesForString(const String& text) {
    return MaxBytesForLength(static_cast<size_t>(text.length()));
}

uint32_t ConverterICU::BytesToUnicode(UChar* dst, size_t dstCount, const char* src, size_t srcLen) {
    if (handle_ == nullptr) return 0;
    // A failed call leaves the converter inside a sequence; start every call afresh.
    ucnv_resetToUnicode(handle_);
    UChar* target = dst;
    const char* source = src;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(handle_, &target, dst + dstCount, &source, src + srcLen, nullptr, true, &status);
    if (U_FAILURE(status)) return 0;
    return static_cast<uint32_t>(target - dst);
}

int32_t ConverterICU::BytesToString(String& out, const char* src, int32_t srcLen) {
    UErrorCode status = U_ZERO_ERROR;
    if (handle_ != nullptr) ucnv_resetToUnicode(handle_);
    out = icu::UnicodeString(src, srcLen, handle_, status);
    return out.length();
}

uint32_t ConverterICU::UnicodeToBytes(char* dst, size_t dstLen, const UChar* src, size_t srcCount) {
    if (handle_ == nullptr) return 0;
    ucnv_resetFromUnicode(handle_);
    char* target = dst;
    const UChar* source = src;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(handle_, &target, dst + dstLen, &source, src + srcCount, nullptr, true,
                     &status);
    if (U_FAILURE(status)) return 0;
    return static_cast<uint32_t>(target - dst);
}

int32_t ConverterICU::StringToBytes(char* dst, int32_t dstLen, const String& text) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU measures the whole conversion only for a null buffer; with a real one and no room it
    // answers a difference of pointers.
    return text.extract(dstLen == 0 ? nullptr : dst, dstLen, handle_, status);
}

bool ConverterICU::SetErrorMode(int32_t mode) {
    if (handle_ == nullptr) return false;
    UConverterFromUCallback callback = nullptr;
    switch (mode) {
        case 0:
            callback = UCNV_FROM_U_CALLBACK_SUBSTITUTE;
            break;
        case 1:
            callback = UCNV_FROM_U_CALLBACK_SKIP;
            break;
        case 2:
            callback = UCNV_FROM_U_CALLBACK_STOP;
            break;
        default:
            return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(handle_, callback, nullptr, nullptr, nullptr, &status);
    return U_SUCCESS(status);
}

}  // namespace Processor

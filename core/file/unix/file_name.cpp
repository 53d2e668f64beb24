#include "core/file/unix/file_name.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/common/unix/mutex.h"
#include "core/common/unix/scoped_lock.h"
#include "core/file/unix/file_name_detail.h"

namespace Common {

namespace {

// Guards every use of the converter: an ICU converter carries state and serves one
// conversion at a time. Recursive, so a conversion reached again on the same thread is safe.
Mutex g_converter_mutex;
// Read without the lock only to decide whether the ASCII fast path may be tried.
std::atomic<UConverter*> g_converter{nullptr};
// Nothing in the program sets it: ICU's default converter is opened.
const char* g_converter_name = nullptr;

bool IsMappedUnit(char16_t unit) { return unit >= 0xF880 && unit <= 0xF8FF; }

// The unit that carries a byte the charset cannot decode.
char16_t UnitOfUndecodableByte(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return static_cast<char16_t>(value >= 0x80 ? 0xF800 + value : value);
}

void FileNameToUnicodeCallback(const void*, UConverterToUnicodeArgs* arguments, const char* bytes,
                               int32_t length, UConverterCallbackReason reason,
                               UErrorCode* status) {
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
    *status = U_ZERO_ERROR;
    for (int32_t i = 0; i < length; ++i) {
        const UChar unit = UnitOfUndecodableByte(bytes[i]);
        ucnv_cbToUWriteUChars(arguments, &unit, 1, 0, status);
    }
}

void FileNameFromUnicodeCallback(const void*, UConverterFromUnicodeArgs* arguments, const UChar*,
                                 int32_t, UChar32 code_point, UConverterCallbackReason reason,
                                 UErrorCode* status) {
    if (reason != UCNV_UNASSIGNED) return;
    if (code_point < 0xF880 || code_point > 0xF8FF) return;
    *status = U_ZERO_ERROR;
    const char byte = static_cast<char>(code_point & 0xFF);
    ucnv_cbFromUWriteBytes(arguments, &byte, 1, 0, status);
}

// Called with the mutex held.
UConverter* OpenFileNameConverter() {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(g_converter_name, &status);
    ucnv_setFromUCallBack(converter, FileNameFromUnicodeCallback, nullptr, nullptr, nullptr,
                          &status);
    ucnv_setToUCallBack(converter, FileNameToUnicodeCallback, nullptr, nullptr, nullptr, &status);
    // Without a converter no file name could be trusted.
    if (U_FAILURE(status)) std::abort();
    g_converter.store(converter, std::memory_order_release);
    return converter;
}

// Called with the mutex held.
UConverter* GetOpenConverter() {
    UConverter* converter = g_converter.load(std::memory_order_acquire);
    return converter ? converter : OpenFileNameConverter();
}

// Called with the mutex held.
bool AppendConvertedRun(UConverter* converter, const char16_t* units, size_t count,
                        std::string& destination) {
    if (count > INT32_MAX) return false;
    const icu::UnicodeString alias(false, units, static_cast<int32_t>(count));
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = alias.extract(nullptr, 0, converter, status);
    if (status != U_BUFFER_OVERFLOW_ERROR && status != U_STRING_NOT_TERMINATED_WARNING)
        return false;
    std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(length) + 1]);
    status = U_ZERO_ERROR;
    alias.extract(buffer.get(), length + 1, converter, status);
    if (U_FAILURE(status)) return false;
    destination.append(buffer.get(), strnlen(buffer.get(), static_cast<size_t>(length)));
    return true;
}

// Names of ASCII and mapped units need no converter.
bool ConvertWithoutConverter(const char16_t* name, std::string& result) {
    const char16_t* end = name;
    for (; *end != 0; ++end) {
        if (*end >= 0x80 && !IsMappedUnit(*end)) return false;
    }
    result.reserve(static_cast<size_t>(end - name));
    for (const char16_t* p = name; p != end; ++p) result.push_back(static_cast<char>(*p & 0xFF));
    return true;
}

// A character of U+F880..U+F8FF that the charset decoded would read like the byte that unit
// carries, and an operation on the listed name would reach the entry of that byte: such a
// character is carried as its own undecodable bytes instead. `offsets` give the source byte
// of every unit; the units of one character share an offset.
std::u16string CarryDecodedReservedUnits(const char* bytes, size_t size, const char16_t* units,
                                         const int32_t* offsets, size_t count) {
    std::u16string result;
    result.reserve(count);
    for (size_t i = 0; i < count;) {
        size_t next = i + 1;
        while (next < count && offsets[next] == offsets[i]) ++next;
        const bool reserved = offsets[i] >= 0 && std::any_of(units + i, units + next, IsMappedUnit);
        if (!reserved) {
            result.append(units + i, next - i);
        } else {
            size_t end = size;
            for (size_t k = next; k < count; ++k) {
                if (offsets[k] >= 0) {
                    end = static_cast<size_t>(offsets[k]);
                    break;
                }
            }
            for (size_t b = static_cast<size_t>(offsets[i]); b < end; ++b)
                result.push_back(UnitOfUndecodableByte(bytes[b]));
        }
        i = next;
    }
    return result;
}

}  // namespace

std::string FileNameToSystem(const char16_t* name) {
    if (name == nullptr) name = u"";
    std::string result;
    if (g_converter.load(std::memory_order_acquire) == nullptr &&
        ConvertWithoutConverter(name, result))
        return result;

    ScopedLock<Mutex> lock(g_converter_mutex);
    UConverter* converter = GetOpenConverter();
    const char16_t* run = name;
    for (const char16_t* p = name;; ++p) {
        if (*p != 0 && !IsMappedUnit(*p)) continue;
        if (p != run && !AppendConvertedRun(converter, run, static_cast<size_t>(p - run), result))
            return std::string();
        if (*p == 0) break;
        result.push_back(static_cast<char>(*p & 0xFF));
        run = p + 1;
    }
    return result;
}

std::u16string FileNameFromSystem(const char* bytes) {
    if (bytes == nullptr) bytes = "";
    const size_t size = std::strlen(bytes);
    if (size > INT32_MAX) return std::u16string();
    ScopedLock<Mutex> lock(g_converter_mutex);
    UConverter* converter = GetOpenConverter();
    // Nearly every charset gives at most one unit per byte; a larger need restarts.
    for (size_t capacity = size + 1;; capacity *= 2) {
        std::vector<char16_t> units(capacity);
        std::vector<int32_t> offsets(capacity);
        ucnv_resetToUnicode(converter);
        const char* source = bytes;
        UChar* target = units.data();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(converter, &target, units.data() + capacity, &source, bytes + size,
                       offsets.data(), true, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) continue;
        if (U_FAILURE(status)) return std::u16string();
        return CarryDecodedReservedUnits(bytes, size, units.data(), offsets.data(),
                                         static_cast<size_t>(target - units.data()));
    }
}

namespace detail {

void SetFileNameConverterName(const char* name) { g_converter_name = name; }

bool IsFileNameConverterOpen() { return g_converter.load(std::memory_order_acquire) != nullptr; }

}  // namespace detail

}  // namespace Common

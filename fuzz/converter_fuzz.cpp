// The decoders of the processor's converters on arbitrary bytes: the built-in UTF-8 codec and
// the code pages windows-1252 and windows-850. Nothing may be read past the input or written
// past the output; valid input comes back unchanged from a round trip.
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "processor/converter_icu.h"
#include "processor/converter_utf8.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// The decoded units, into an output of exactly `capacity` units.
std::vector<UChar> Decode(Processor::Converter& converter, const char* bytes, size_t size,
                          size_t capacity) {
    std::vector<UChar> units(capacity);
    const uint32_t count = converter.BytesToUnicode(units.data(), capacity, bytes, size);
    Check(count <= capacity);
    units.resize(count);
    return units;
}

std::vector<char> Encode(Processor::Converter& converter, const std::vector<UChar>& units,
                         size_t capacity) {
    std::vector<char> bytes(capacity);
    const uint32_t count =
        converter.UnicodeToBytes(bytes.data(), capacity, units.data(), units.size());
    Check(count <= capacity);
    bytes.resize(count);
    return bytes;
}

bool IsValidUtf8(const char* bytes, size_t size) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, bytes, static_cast<int32_t>(size), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING ||
           (U_SUCCESS(status) && size == 0);
}

void FuzzUtf8(const char* bytes, size_t size) {
    Processor::ConverterUTF8 converter;
    // Every byte gives at most one unit; an output one unit short must hold all but the last.
    const std::vector<UChar> units = Decode(converter, bytes, size, size);
    if (size > 0) Check(Decode(converter, bytes, size, size - 1).size() <= size - 1);
    Processor::String text;
    converter.BytesToString(text, bytes, static_cast<int32_t>(size));
    Check(text.length() == static_cast<int32_t>(units.size()));
    Check(std::equal(units.begin(), units.end(), text.getBuffer()));
    if (IsValidUtf8(bytes, size)) {
        const std::vector<char> back = Encode(converter, units, 4 * units.size());
        Check(back.size() == size && std::equal(back.begin(), back.end(), bytes));
    }
}

void FuzzCodePage(const char* name, const char* bytes, size_t size) {
    UErrorCode status = U_ZERO_ERROR;
    Processor::ConverterICU converter(ucnv_open(name, &status));
    Check(U_SUCCESS(status));
    converter.SetErrorMode(2);
    // Single-byte code pages: one unit per byte, and bytes that all map to characters of their
    // own come back as they were.
    const std::vector<UChar> units = Decode(converter, bytes, size, size);
    Check(units.size() == size);
    bool mapped = true;
    for (UChar unit : units) mapped = mapped && unit != 0xFFFD && unit != 0x1A;
    if (mapped) {
        const std::vector<char> back = Encode(converter, units, size);
        Check(back.size() == size && std::equal(back.begin(), back.end(), bytes));
    }
    if (size > 1) Check(Decode(converter, bytes, size, size - 1).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that a read past it is caught.
    std::unique_ptr<char[]> bytes(new char[size > 0 ? size : 1]);
    if (size > 0) std::memcpy(bytes.get(), data, size);
    FuzzUtf8(bytes.get(), size);
    FuzzCodePage("windows-1252", bytes.get(), size);
    FuzzCodePage("windows-850", bytes.get(), size);
    return 0;
}

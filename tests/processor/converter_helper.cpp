// Runs converters in a fresh process, so that the process locale and the converter cache are
// seen from their first use. Each argument is one command, answered by one output line:
//   kind:N          creates a converter of kind N; prints "ok", or "null"
//   catalog:PATH    makes the catalog file PATH the active catalog; prints "ok"
//   codeset         prints the locale's charset name
//   mode:N          SetErrorMode(N); prints 1 or 0
//   dec:HH...       BytesToUnicode of the bytes; prints the units in hex ("-" if none)
//   enc:HHHH,...    UnicodeToBytes of the units; prints the bytes in hex ("-" if none)
//   str:HH...       BytesToString of the bytes; prints the units in hex ("-" if none)
//   bytes:HHHH,...  StringToBytes of the units; prints the bytes in hex ("-" if none)
#include <langinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/common/messages.h"
#include "processor/converter.h"

namespace {

std::u16string ParseUnits(const char* text) {
    std::u16string units;
    while (*text != 0) {
        char* end = nullptr;
        units.push_back(static_cast<char16_t>(std::strtoul(text, &end, 16)));
        text = *end == ',' ? end + 1 : end;
    }
    return units;
}

std::string ParseBytes(const char* text) {
    std::string bytes;
    for (; text[0] != 0 && text[1] != 0; text += 2) {
        const char pair[3] = {text[0], text[1], 0};
        bytes.push_back(static_cast<char>(std::strtoul(pair, nullptr, 16)));
    }
    return bytes;
}

void PrintUnits(const char16_t* units, size_t count) {
    if (count == 0) std::printf("-");
    for (size_t k = 0; k < count; ++k)
        std::printf("%s%04X", k ? "," : "", static_cast<unsigned>(units[k]));
    std::printf("\n");
}

void PrintBytes(const char* bytes, size_t count) {
    if (count == 0) std::printf("-");
    for (size_t k = 0; k < count; ++k) std::printf("%02X", static_cast<unsigned char>(bytes[k]));
    std::printf("\n");
}

// Catalog images stay where they are loaded: texts are compared by address.
void ActivateCatalog(const char* path) {
    static std::vector<std::unique_ptr<uint32_t[]>> images;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(2);
    }
    images.emplace_back(new uint32_t[bytes.size() / 4 + 1]);
    std::memcpy(images.back().get(), bytes.data(), bytes.size());
    Common::GetMessageText(0);  // the first lookup loads the user's catalog; switch after it
    Common::SetActiveCatalog(reinterpret_cast<const unsigned char*>(images.back().get()));
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<Processor::Converter> converter;
    for (int i = 1; i < argc; ++i) {
        const char* command = argv[i];
        const char* colon = std::strchr(command, ':');
        const std::string verb(command,
                               colon ? static_cast<size_t>(colon - command) : std::strlen(command));
        const char* value = colon ? colon + 1 : "";
        if (verb == "kind") {
            converter.reset(Processor::CreateConverter(std::atoi(value)));
            std::printf("%s\n", converter ? "ok" : "null");
        } else if (verb == "catalog") {
            ActivateCatalog(value);
            std::printf("ok\n");
        } else if (verb == "codeset") {
            std::printf("%s\n", nl_langinfo(CODESET));
        } else if (!converter) {
            std::fprintf(stderr, "no converter for %s\n", command);
            return 2;
        } else if (verb == "mode") {
            std::printf("%d\n", converter->SetErrorMode(std::atoi(value)) ? 1 : 0);
        } else if (verb == "dec") {
            const std::string bytes = ParseBytes(value);
            std::vector<UChar> units(2 * bytes.size() + 1);
            PrintUnits(units.data(), converter->BytesToUnicode(units.data(), units.size(),
                                                               bytes.data(), bytes.size()));
        } else if (verb == "enc") {
            const std::u16string units = ParseUnits(value);
            std::vector<char> bytes(8 * units.size() + 8);
            PrintBytes(bytes.data(), converter->UnicodeToBytes(bytes.data(), bytes.size(),
                                                               units.data(), units.size()));
        } else if (verb == "str") {
            const std::string bytes = ParseBytes(value);
            Processor::String text;
            converter->BytesToString(text, bytes.data(), static_cast<int32_t>(bytes.size()));
            PrintUnits(text.getBuffer(), static_cast<size_t>(text.length()));
        } else if (verb == "bytes") {
            const std::u16string units = ParseUnits(value);
            const Processor::String text(units.data(), static_cast<int32_t>(units.size()));
            std::vector<char> bytes(8 * units.size() + 8);
            const int32_t count =
                converter->StringToBytes(bytes.data(), static_cast<int32_t>(bytes.size()), text);
            PrintBytes(bytes.data(), count > 0 ? static_cast<size_t>(count) : 0);
        } else {
            std::fprintf(stderr, "unknown command %s\n", command);
            return 2;
        }
    }
    return 0;
}

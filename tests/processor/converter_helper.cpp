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
#include <memory>
#include <string>
#include <vector>

#include "processor/converter.h"
#include "tests/support/catalog_file.h"
#include "tests/support/helper_command.h"
#include "tests/support/hex_text.h"

namespace {

using test_support::ParseHexBytes;
using test_support::ParseHexUnits;
using test_support::PrintHexBytes;
using test_support::PrintHexUnits;

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<Processor::Converter> converter;
    for (int i = 1; i < argc; ++i) {
        const char* command = argv[i];
        const auto [verb, value] = test_support::SplitHelperCommand(command);
        if (verb == "kind") {
            converter.reset(Processor::CreateConverter(std::atoi(value)));
            std::printf("%s\n", converter ? "ok" : "null");
        } else if (verb == "catalog") {
            test_support::ActivateCatalogFile(value);
            std::printf("ok\n");
        } else if (verb == "codeset") {
            std::printf("%s\n", nl_langinfo(CODESET));
        } else if (!converter) {
            std::fprintf(stderr, "no converter for %s\n", command);
            return 2;
        } else if (verb == "mode") {
            std::printf("%d\n", converter->SetErrorMode(std::atoi(value)) ? 1 : 0);
        } else if (verb == "dec") {
            const std::string bytes = ParseHexBytes(value);
            std::vector<UChar> units(2 * bytes.size() + 1);
            PrintHexUnits(units.data(), converter->BytesToUnicode(units.data(), units.size(),
                                                                  bytes.data(), bytes.size()));
        } else if (verb == "enc") {
            const std::u16string units = ParseHexUnits(value);
            std::vector<char> bytes(8 * units.size() + 8);
            PrintHexBytes(bytes.data(), converter->UnicodeToBytes(bytes.data(), bytes.size(),
                                                                  units.data(), units.size()));
        } else if (verb == "str") {
            const std::string bytes = ParseHexBytes(value);
            Processor::String text;
            converter->BytesToString(text, bytes.data(), static_cast<int32_t>(bytes.size()));
            PrintHexUnits(text.getBuffer(), static_cast<size_t>(text.length()));
        } else if (verb == "bytes") {
            const std::u16string units = ParseHexUnits(value);
            const Processor::String text(units.data(), static_cast<int32_t>(units.size()));
            std::vector<char> bytes(8 * units.size() + 8);
            const int32_t count =
                converter->StringToBytes(bytes.data(), static_cast<int32_t>(bytes.size()), text);
            PrintHexBytes(bytes.data(), count > 0 ? static_cast<size_t>(count) : 0);
        } else {
            std::fprintf(stderr, "unknown command %s\n", command);
            return 2;
        }
    }
    return 0;
}

// Runs the number, size, time-span and date formats in a fresh process, whose ICU locale and
// time zone come from its environment (LC_ALL or LANG, TZ), and whose catalog is chosen before
// the first use. Each argument is one command, answered by one UTF-8 line:
//   date:KIND:STYLE:MS   Format of DateFormatICU of that kind and style of the date MS
//   span:MS:0|1          TimeSpanFormat of MS, with milliseconds when 1
//   number:VALUE         the locale number format of the double VALUE
//   size:VALUE           the size format of VALUE bytes, automatic unit and decimals
//   catalog:PATH         makes the catalog file PATH the active one; prints "ok"
//   builtin              makes the built-in catalog the active one; prints "ok"
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/common/messages.h"
#include "enterprise/common/strings/utf8.h"
#include "processor/date_format_icu.h"
#include "processor/number_format.h"
#include "processor/size_format.h"
#include "processor/time_span_format.h"
#include "tests/support/catalog_file.h"
#include "tests/support/helper_command.h"

namespace {

void Print(const icu::UnicodeString& text) {
    std::string utf8;
    Common::Utf16ToUtf8(utf8, text.getBuffer(), static_cast<size_t>(text.length()));
    std::printf("%s\n", utf8.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* command = argv[i];
        const auto [verb, value] = test_support::SplitHelperCommand(command);
        Processor::String text;
        if (verb == "date") {
            char* end = nullptr;
            const long kind = std::strtol(value, &end, 10);
            const long style = std::strtol(end + 1, &end, 10);
            const double date = std::strtod(end + 1, nullptr);
            Processor::DateFormatICU(static_cast<int32_t>(kind), static_cast<int32_t>(style))
                .Format(text, date);
            Print(text);
        } else if (verb == "span") {
            char* end = nullptr;
            const unsigned long long ms = std::strtoull(value, &end, 10);
            Processor::CreateTimeSpanFormat()->Format(text, ms, *end == ':' && end[1] == '1');
            Print(text);
        } else if (verb == "number") {
            Processor::CreateNumberFormat(Processor::kLocaleNumberFormat)
                ->Format(text, Processor::Variant::FromDouble(std::strtod(value, nullptr)), 0);
            Print(text);
        } else if (verb == "size") {
            Processor::CreateSizeFormat()->Format(text, Processor::kSizeAutoUnit,
                                                  Processor::kSizeAutoDecimals,
                                                  std::strtod(value, nullptr));
            Print(text);
        } else if (verb == "catalog") {
            test_support::ActivateCatalogFile(value);
            std::printf("ok\n");
        } else if (verb == "builtin") {
            Common::SetActiveCatalog(Common::GetBuiltinCatalog());
            std::printf("ok\n");
        } else {
            std::fprintf(stderr, "unknown command %s\n", command);
            return 2;
        }
    }
    return 0;
}

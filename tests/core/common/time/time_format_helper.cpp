// Runs time formats in a process of its own: the calendar locale is chosen once per process,
// from ICU's default locale, which the test sets through LANG.
//   time_format_helper <command>...
// Commands, each printing one line:
//   locale                                   the chosen calendar locale
//   format <style> <kind> <Y> <M> <D> <h> <m> <s>   "<length> <text>"
//   parse <style> <kind> <text>              "<result> <Y>-<M>-<D> <h>:<m>:<s>"
//   today                                    today's local date, as parse prints it
#include <unicode/unistr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/common/time/date_time.h"
#include "core/common/time/time_format.h"
#include "core/common/time/value_calendar.h"

namespace {

int Number(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

void PrintFields(int result, const Common::DateTime& value) {
    std::printf("%d %04d-%02d-%02d %02d:%02d:%02d\n", result, value.GetYear(), value.GetMonth(),
                value.GetDay(), value.GetHour(), value.GetMinute(), value.GetSecond());
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc;) {
        const std::string command = argv[i++];
        if (command == "locale") {
            std::printf("%s\n", Common::detail::GetCalendarLocale().getName());
        } else if (command == "today") {
            PrintFields(0, Common::DateTime::Now().GetDate());
        } else if (command == "format" && i + 8 <= argc) {
            const auto format = Common::TimeFormat::Create(Number(argv[i]), Number(argv[i + 1]));
            Common::DateTime value;
            value.Set(Common::DateTime::kLocal, Number(argv[i + 2]), Number(argv[i + 3]),
                      Number(argv[i + 4]), Number(argv[i + 5]), Number(argv[i + 6]),
                      Number(argv[i + 7]), 0);
            i += 8;
            std::u16string text;
            const uint32_t length = format->Format(value, text);
            std::string utf8;
            icu::UnicodeString(text.data(), static_cast<int32_t>(text.size())).toUTF8String(utf8);
            std::printf("%u %s\n", length, utf8.c_str());
        } else if (command == "parse" && i + 3 <= argc) {
            const auto format = Common::TimeFormat::Create(Number(argv[i]), Number(argv[i + 1]));
            const icu::UnicodeString source = icu::UnicodeString::fromUTF8(argv[i + 2]);
            i += 3;
            Common::DateTime value;
            value.Set(Common::DateTime::kLocal, 1999, 9, 9, 9, 9, 9, 0);
            const int32_t result = format->Parse(
                std::u16string(source.getBuffer(), static_cast<size_t>(source.length())), value);
            PrintFields(result, value);
        } else {
            return 2;
        }
    }
    return 0;
}

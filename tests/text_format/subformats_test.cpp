// Every subformat of the TextFormat message format, by table: pattern, argument, text and the
// number of assertion reports (English catalog, en_US).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/common/error.h"
#include "core/common/time/date_time.h"
#include "core/common/time/time_format.h"
#include "tests/processor/icu_test_defaults.h"
#include "tests/support/assert_capture.h"
#include "text_format/error_format.h"
#include "text_format/message_format.h"

namespace {

using test_support::AssertCapture;
using TextFormat::Value;

// One row of a table. The value is the only argument, so patterns refer to it as index 0; rows
// that expect no report leave out the last field.
struct Case {
    std::u16string pattern;
    Value value;
    std::u16string expected;
    size_t reports = 0;
};

// Makes a pattern printable in a failure message: units outside ASCII, such as the quote mark
// U+F800, become "?".
std::string Narrow(const std::u16string& text) {
    std::string narrow;
    for (const char16_t unit : text) narrow += unit < 0x80 ? static_cast<char>(unit) : '?';
    return narrow;
}

// One formatter serves the whole table, so a row also fails if state left by an earlier row leaks
// into it. The capture is made anew for each row to count its reports alone.
void ExpectCases(const std::vector<Case>& cases) {
    const auto format = TextFormat::CreateMessageFormat();
    for (const Case& c : cases) {
        AssertCapture capture;
        EXPECT_EQ(format->Format(c.pattern, &c.value, 1), c.expected) << Narrow(c.pattern);
        EXPECT_EQ(capture.Reports().size(), c.reports) << Narrow(c.pattern);
    }
}

// Serves both as the proper argument of the error subformat and as a wrong kind of value for
// choice and concord.
const Common::Error kError(0x40001, u"Broken.", COMMON_ERROR_SITE("text_format/t", "F", 3));

// Hex writes a sign and the magnitude, so -255 is "-FF", and it refuses a double. An unknown style
// falls back to the default number format without a report. A number pattern that ICU refuses is
// reported, and the value is still written: a double with nine decimals, a large unsigned value as
// plain digits.
TEST(TextFormatSubformatsTest, Number) {
    ExpectCases({
        {u"{0,number,hex}", int64_t{-255}, u"-FF"},
        {u"{0,number,hex}", uint64_t{255}, u"FF"},
        {u"{0,number,hex}", 1.5, u"", 1},
        {u"{0,number, hex }", uint64_t{0}, u"0"},
        {u"{0,number,HEX}", int64_t{4096}, u"4,096"},  // styles are case-sensitive
        {u"{0,number,simple}", 0.5, u"0.500000000"},
        {u"{0,number,simple}", int64_t{-12345}, u"-12345"},
        {u"{0,number,simple}", UINT64_MAX, u"18446744073709551615"},
        {u"{0,number}", 1234.5, u"1,234.5"},
        // Commas end the extra segment: "#,##0" arrives as "###0".
        {u"{0,number,integer,#,##0.00}", 1234.5, u"1234.50"},
        {u"{0,number,integer,0000}", int64_t{-7}, u"-0007"},
        {u"{0,number,integer,#0}", uint64_t{18446744073709551615ull}, u"18446744073709551615"},
        {u"{0,number,integer,#0}", uint64_t{9223372036854775808ull}, u"9223372036854775808"},
        {u"{0,number,integer,0.0'}", 2.0, u"2.000000000", 1},  // refused by ICU
        {u"{0,number,integer,0.0'}", uint64_t{9223372036854775808ull}, u"9223372036854775808", 1},
        {u"{0,number}", u"text", u"", 1},
    });
}

// An absent style means the full one silently, and an unknown or wrongly cased style means the
// full one with a report. A value that is not a time gives no text and one report.
TEST(TextFormatSubformatsTest, Time) {
    Common::DateTime time;
    time.Set(Common::DateTime::kUtc, 2024, 7, 1, 18, 5, 9, 0);
    // Builds the expected text with TimeFormat. Style 0 is short, 2 long and 3 full; kind 0 is the
    // date, 1 the time and 2 both.
    const auto text = [&](int32_t style, int32_t kind) {
        std::u16string result;
        Common::TimeFormat::Create(style, kind)->Format(time, result);
        return result;
    };
    ExpectCases({
        {u"{0,date}", time, text(3, 0)},  // no style: the full one, without a report
        {u"{0,date,full}", time, text(3, 0)},
        {u"{0,date, long }", time, text(2, 0)},
        {u"{0,date,short}", time, text(0, 0)},
        {u"{0,time,medium}", time, text(3, 1), 1},  // no medium style here
        {u"{0,time,short}", time, text(0, 1)},
        {u"{0,date_time,long}", time, text(2, 2)},
        {u"{0,date,Full}", time, text(3, 0), 1},
        {u"{0,date}", int64_t{0}, u"", 1},
    });
}

// The first entry that holds and has text wins. Two signs in one relation mean either may hold:
// "5>#small" takes 5 through "#" and 4 through ">", while 6 goes on to "5<big".
TEST(TextFormatSubformatsTest, Choice) {
    // There are gaps between these limits: 0.5 is neither 0 nor 1 nor above 1, and -3 lies below
    // them all, so both give no text.
    const std::u16string many = u"{0,choice,0#none|1#one|1<many}";
    ExpectCases({
        {u"{0,choice,0#|1#one}", int64_t{0}, u""},
        {u"{0,choice,0#|1#one}", int64_t{1}, u"one"},
        {many, int64_t{0}, u"none"},
        {many, int64_t{7}, u"many"},
        {many, int64_t{-3}, u""},
        {many, 1.5, u"many"},
        {many, 0.5, u""},
        {many, uint64_t{1}, u"one"},
        {many, UINT64_MAX, u"many"},  // above every limit
        {u"{0,choice,-5#minus five|0<other}", int64_t{-5}, u"minus five"},
        {u"{0,choice,5>#small|5<big}", int64_t{5}, u"small"},
        {u"{0,choice,5>#small|5<big}", int64_t{4}, u"small"},
        {u"{0,choice,5>#small|5<big}", int64_t{6}, u"big"},
        {u"{0,choice,3\u2264three|0<other}", int64_t{3}, u"three"},
        {u"{0,choice,3#three|0<other}", u"abc", u"three"},  // strings by their length
        {u"{0,choice,0#a \uF800|#<\uF800 b}", int64_t{0}, u"a |#< b"},
        {u"{0,choice,x#bad|1#one}", int64_t{1}, u"one", 1},
        {u"{0,choice, 1 # spaced }", int64_t{1}, u" spaced "},
        {u"{0,choice,0#zero}", kError, u"", 1},
    });
}

// With two plural forms the limits are form numbers, not values: exactly 1 has form 0 and other
// numbers form 1. 4294967297 is 2^32 + 1, so looking at its low 32 bits alone would wrongly give
// "file". When no entry supplies a text, the last one that did not match is used.
TEST(TextFormatSubformatsTest, Concord) {
    const std::u16string files = u"{0,concord,0#file|1#files}";
    ExpectCases({
        {files, int64_t{1}, u"file"},
        {files, int64_t{2}, u"files"},
        {files, int64_t{0}, u"files"},
        {files, uint64_t{1}, u"file"},
        {files, int64_t{-1}, u"files"},
        {files, 1.0, u"file"},
        {files, 1.5, u"files"},
        {files, int64_t{4294967297}, u"files"},          // all 64 bits count
        {u"{0,concord,1#files}", int64_t{1}, u"files"},  // no entry: the last text
        {u"{0,concord,0#|1#files}", int64_t{1}, u"files"},
        {u"{0,concord,x#a|y#b}", int64_t{1}, u"b"},
        {files, u"text", u"file", 1},  // form 0
        {files, kError, u"file", 1},
    });
}

// Without a unit, 999 stays in bytes but 1000 is already shown in KB, still divided by 1024: 1000
// / 1024 = 0.9766, written 0.977. A named unit is kept whatever the size, and an unknown one is
// reported and then chosen by size.
TEST(TextFormatSubformatsTest, Size) {
    ExpectCases({
        {u"{0,size}", int64_t{1000}, u"0.977 KB"},
        {u"{0,size}", 999.0, u"999 bytes"},
        {u"{0,size}", uint64_t{1073741824}, u"1 GB"},
        {u"{0,size,KB}", int64_t{2048}, u"2 KB"},
        {u"{0,size, MB }", int64_t{1048576}, u"1 MB"},
        {u"{0,size,bytes}", int64_t{1536}, u"1,536 bytes"},
        {u"{0,size,TB}", int64_t{1099511627776}, u"1 TB"},
        {u"{0,size,kb}", int64_t{2048}, u"2 KB", 1},
        {u"{0,size}", u"1 KB", u"", 1},
    });
}

// A positive width only shortens; a negative one also pads with blanks on the right. Three units
// go to the dots, so width 10 leaves 7: "hello w" is cut back to the blank, giving "hello ...". At
// width 3 no unit would be left for text, and the text stays whole.
TEST(TextFormatSubformatsTest, Ellipsis) {
    // Has no blank to cut back to, so the cut falls at the full 7 units.
    const std::u16string word(30, u'w');
    ExpectCases({
        {u"{0,ellipsis,-12}", u"abc", u"abc         "},
        {u"{0,ellipsis,-12}", u"abc defghijklmnop", u"abc ...     "},
        {u"{0,ellipsis,10}", u"hello wonderful world", u"hello ..."},
        {u"{0,ellipsis,10}", word, u"wwwwwww..."},  // never wider than the width
        {u"{0,ellipsis,10}", u"short", u"short"},
        {u"{0,ellipsis,3}", u"abcdef", u"abcdef"},
        {u"{0,ellipsis,4}", u"abcdef", u"a..."},
        {u"{0,ellipsis,6}", u"abcdef", u"abcdef"},
        {u"{0,ellipsis,0x0A}", u"hello wonderful world", u"hello ..."},
        {u"{0,ellipsis,5}", u"a\U0001F600bcd", u"a..."},  // a pair is not split
        {u"{0,ellipsis,x}", u"abc", u"abc", 1},
        {u"{0,ellipsis,-2147483647}", u"abc", u"abc", 1},  // no display is that wide
        {u"{0,ellipsis,10}", int64_t{5}, u"", 1},
    });
    // The padding fills the message to the width, the text before the placeholder included.
    ExpectCases({{u"ab{0,ellipsis,-6}|", u"cd", u"abcd  |"}});
    // In a nested placeholder it fills the nested text.
    ExpectCases({{u"{0,choice,0<[{0,ellipsis,-5}]}", u"ab", u"[ab   ]"}});
}

// Directories are dropped from the middle, and the file name stays. The path has 22 units, so
// width 22 leaves it alone, while "/usr/.../x/file.so" has exactly 18. The shortest form,
// "/.../file.so", needs 12 and is given even for width 5.
TEST(TextFormatSubformatsTest, PathEllipsis) {
    const std::u16string path = u"/usr/lib/app/x/file.so";
    ExpectCases({
        {u"{0,path_ellipsis,18}", path, u"/usr/.../x/file.so"},
        {u"{0,path_ellipsis,30}", path, path},
        {u"{0,path_ellipsis,22}", path, path},
        {u"{0,path_ellipsis,14}", path, u"/.../x/file.so"},
        {u"{0,path_ellipsis,12}", path, u"/.../file.so"},
        {u"{0,path_ellipsis,5}", path, u"/.../file.so"},  // nothing fits: first and last
        {u"{0,path_ellipsis,8}", u"C:\\a\\bb\\ccc", u"C:\\...\\ccc"},
        {u"{0,path_ellipsis,3}", u"/a/b", u"/a/b"},  // fewer than three separators
        {u"{0,path_ellipsis,x}", path, path, 1},
        {u"{0,path_ellipsis,8}", 1.0, u"", 1},
    });
}

// A time span counts milliseconds and drops the rest below a second: 3723004 is 3723 s, or 1:2:3,
// without zero padding. Integers count by their low 32 bits, so -1 acts as 4294967295 ms, which is
// 4294967 s or 1193:2:47.
TEST(TextFormatSubformatsTest, ErrorAndTimeSpan) {
    ExpectCases({
        {u"{0,error}", kError, TextFormat::CreateErrorFormat()->Format(kError)},
        {u"{0,error}", u"text", u"", 1},
        {u"{0,time_span}", int64_t{3723004}, u"1:2:3"},
        {u"{0,time_span}", 3723004.9, u"1:2:3"},
        {u"{0,time_span}", int64_t{4294967296 + 61000}, u"0:1:1"},  // the low 32 bits
        {u"{0,time_span}", int64_t{-1}, u"1193:2:47"},
        {u"{0,time_span}", 1e300, u"0:0:0"},
        {u"{0,time_span}", u"1", u"", 1},
    });
}

}  // namespace

// Filling the placeholder of a catalog message with a narrow argument or a name.
#include "enterprise/common/por/message_args.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatMessageArgsTest, EveryFirstPlaceholderTakesTheArgumentInUtf16) {
    struct Case {
        const char16_t* message;
        const char* argument;
        std::u16string text;
    };
    // A null argument counts as empty text, and "{1}" stays as it is because there is just one
    // argument. The four-byte sequence becomes a surrogate pair, and the invalid byte FF becomes
    // U+FFFD while its neighbours are kept. That literal is split in two because "b" is a hex
    // digit and would otherwise join the escape.
    const Case kCases[] = {
        {u"Tagpath '{0}' is wrong.", "a/b/", u"Tagpath 'a/b/' is wrong."},
        {u"Tagpath '{0}' is wrong.", nullptr, u"Tagpath '' is wrong."},
        {u"{0} and {0}", "x", u"x and x"},
        {u"{0} {1}", "x", u"x {1}"},
        {u"no placeholder", "x", u"no placeholder"},
        {u"'{0}'", "gr\xC3\xBC\xC3\x9F", u"'gr\u00fc\u00df'"},
        {u"'{0}'", "\xF0\x9F\x98\x80", u"'\U0001F600'"},
        {u"'{0}'",
         "a\xFF"
         "b",
         u"'a\uFFFDb'"},
        // The argument's own braces are not read again.
        {u"<{0}>", "{0}", u"<{0}>"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(Por::FormatMessageArgs(c.message, c.argument), c.text)
            << (c.argument ? c.argument : "(null)");
    }
}

// Names go through the same conversion from UTF-8, and a default name fills the placeholder with
// nothing.
TEST(FormatMessageArgsTest, ANameGivesItsText) {
    EXPECT_EQ(Por::FormatMessageArgs(u"Element '{0}' is missing.", Por::Name("To")),
              u"Element 'To' is missing.");
    EXPECT_EQ(Por::FormatMessageArgs(u"'{0}'", Por::Name(std::string("gr\xC3\xBC\xC3\x9F"))),
              u"'gr\u00fc\u00df'");
    EXPECT_EQ(Por::FormatMessageArgs(u"'{0}'", Por::Name()), u"''");
}

}  // namespace

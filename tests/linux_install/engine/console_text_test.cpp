// Console text with ASCII texts, which every console charset holds; what depends on the locale
// runs in console_text_process_test.
#include "linux_install/engine/console_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "linux_install/driver/engine_services.h"
#include "tests/support/driver_services_fake.h"

namespace {

class ConsoleTextTest : public ::testing::Test {
protected:
    test_support::FakeDriverScope driver_;
};

// Every message of these tests has its own address, as catalog texts do.
const char16_t kGreeting[] = u"Welcome to the setup";
const char16_t kGreetingCopy[] = u"Welcome to the setup";

TEST_F(ConsoleTextTest, MessagesAreConvertedOncePerAddress) {
    const char* first = ConvertMessage(kGreeting, 0);
    EXPECT_STREQ(first, "Welcome to the setup");
    EXPECT_EQ(ConvertMessage(kGreeting, 0), first);
    const char* copy = ConvertMessage(kGreetingCopy, 0);
    EXPECT_NE(copy, first);
    EXPECT_STREQ(copy, first);
    EXPECT_STREQ(ConvertMessage(u"", 0), "");
}

TEST_F(ConsoleTextTest, NoBreakSpacesBecomeBlanks) {
    static const char16_t kMessage[] = u"Next\u00A0>";
    EXPECT_STREQ(ConvertMessage(kMessage, 0), "Next >");
    EXPECT_EQ(GetMessageWidth(kMessage), 6u);
}

// 100 columns of text, wider than every screen width below.
const char16_t kLong[] =
    u"The Backup Agent setup has detected that some of the required packages are not "
    u"installed on it";

TEST_F(ConsoleTextTest, FittingNeedsAWidthAndTheTextUi) {
    const std::string narrow(kLong, kLong + std::char_traits<char16_t>::length(kLong));
    EXPECT_EQ(ConvertMessage(kLong, 0), narrow);
    EXPECT_EQ(ConvertMessage(kLong, kScreenWidthLess6), narrow);  // text UI not active
    TextUiActive = 1;
    EXPECT_EQ(ConvertMessage(kLong, 0), narrow);
}

TEST_F(ConsoleTextTest, WideTextsAreCutToTheScreenWithAMarker) {
    TextUiActive = 1;
    struct Case {
        uint32_t width;
        int columns;  // of the screen
        int limit;    // the columns the text must fit
        std::string fitted;
    };
    const std::string text(kLong, kLong + std::char_traits<char16_t>::length(kLong));
    const Case cases[] = {
        {kScreenWidthLess6, 80, 74, text.substr(0, 71) + "..."},
        {kScreenWidth, 80, 80, text.substr(0, 77) + "..."},
        {kScreenWidth, 132, 132, text},
        {20, 80, 20, text.substr(0, 17) + "..."},
        {3, 80, 3, "..."},
        {2, 80, 2, ".."},  // too narrow for the whole marker
    };
    for (const Case& c : cases) {
        test_support::Fake().screen_columns = c.columns;
        const std::string fitted = ConvertMessage(kLong, c.width);
        EXPECT_EQ(fitted, c.fitted) << c.width << " " << c.columns;
        EXPECT_LE(GetDisplayWidth(fitted.c_str(), -1), c.limit);
    }
    // Fitted texts are borrowed like the others: the same call gives the same text.
    test_support::Fake().screen_columns = 80;
    EXPECT_EQ(ConvertMessage(kLong, kScreenWidthLess6), ConvertMessage(kLong, kScreenWidthLess6));
    EXPECT_STREQ(ConvertMessage(kLong, 0), text.c_str());  // the whole text stays cached
}

TEST_F(ConsoleTextTest, MessageWidthsCountCodeUnits) {
    static const char16_t kEmpty[] = u"";
    static const char16_t kThree[] = u"abc";
    EXPECT_EQ(GetMessageWidth(kEmpty), 0u);
    EXPECT_EQ(GetMessageWidth(kThree), 3u);
    EXPECT_EQ(GetMessageWidth(kThree), 3u);
}

TEST_F(ConsoleTextTest, CountFittingCharactersStopsPastTheColumns) {
    struct Case {
        const char* text;
        int32_t columns;
        int32_t count;
    };
    const Case cases[] = {
        {"abcdefghijklmnopqrst", 10, 10},  // twenty characters
        {"abcdefghijklmnopqrst", 0, 0},
        {"abcdefghijklmnopqrst", 19, 19},
        {"abcdefghijklmnopqrst", 20, 19},  // all fit: the count less one
        {"abc", 10, 2},
        {"a\tb", 10, 1},  // a tab has no positive width
        {"", 10, -1},
        {"abc", -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountFittingCharacters(c.text, c.columns), c.count) << c.text << " " << c.columns;
}

TEST_F(ConsoleTextTest, ConvertToConsoleMakesANewText) {
    const std::unique_ptr<char[]> first = ConvertToConsole(Processor::String(u"rpm -U a.rpm"));
    const std::unique_ptr<char[]> second = ConvertToConsole(Processor::String(u"rpm -U a.rpm"));
    EXPECT_STREQ(first.get(), "rpm -U a.rpm");
    EXPECT_NE(first.get(), second.get());
    EXPECT_STREQ(ConvertToConsole(Processor::String()).get(), "");
}

}  // namespace

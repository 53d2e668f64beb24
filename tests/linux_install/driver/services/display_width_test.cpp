#include <gtest/gtest.h>
#include <locale.h>

#include <string>

#include "linux_install/driver/engine_services.h"

namespace {

// The calling thread's locale for the test's duration.
class ThreadLocale {
public:
    explicit ThreadLocale(const char* name)
        : locale_(newlocale(LC_ALL_MASK, name, nullptr)), previous_(uselocale(locale_)) {}
    ~ThreadLocale() {
        uselocale(previous_);
        freelocale(locale_);
    }

private:
    locale_t locale_;
    locale_t previous_;
};

TEST(GetDisplayWidthTest, SumsTheColumnsOfTheCharacters) {
    const ThreadLocale utf8("C.UTF-8");
    struct Case {
        std::string text;
        int length;
        int width;
    };
    const Case cases[] = {
        {"Next >", -1, 6},
        {"Next >", 4, 4},
        {"Next >", 0, 0},
        {"\xC3\xA9t\xC3\xA9", -1, 3},         // é is one column
        {"\xE4\xB8\xAD\xE6\x96\x87", -1, 4},  // two wide characters
        {"e\xCC\x81", -1, 1},                 // a combining accent takes no column
        {"a\tb\n", -1, 2},                    // controls take none either
        {"ab\xFF"
         "cd",
         -1, 2},                             // stops at a byte that does not decode
        {"ab\xE4\xB8", -1, 2},               // and at a cut sequence
        {"\xE4\xB8\xAD\xE6\x96\x87", 4, 2},  // a length that cuts the second character
        {std::string("ab\0cd", 5), 5, 2},    // and at a NUL
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDisplayWidth(c.text.c_str(), c.length), c.width) << c.text;
    EXPECT_EQ(GetDisplayWidth(nullptr, -1), 0);
}

}  // namespace

/*
 * Checks which text an error gives for a message: its own when it has one, else the one the table
 * holds for its code, else an empty text.
 */
#include "core/common/error_message_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/common/messages.h"

namespace Common {
namespace {

constexpr char kFile[] = "tests/core/common/error_message_text_test";

std::u16string Text(const Processor::String& text) {
    return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

TEST(ErrorMessageTextTest, OwnTextComesFirst) {
    // The table has a text for this code too, so the result shows that the error's own text wins.
    const Error error(0x40002, u"own text", COMMON_ERROR_SITE(kFile, "T", 1));
    EXPECT_EQ(Text(ErrorToMessageText(error)), u"own text");
}

TEST(ErrorMessageTextTest, FileLayerCodesWithoutTextUseTheTable) {
    struct Case {
        uint32_t code;
        const char16_t* text;
    };
    const Case cases[] = {
        {0x40001, u"Error occurred while reading the file."},
        {0x40002, u"End of file has been encountered."},
        {0x4000E, u"Operation is not supported."},
        {0x40017, u"Failed to lock the file."},
        {0x4001A, u"Failed to recover the file (folder)."},
        {0x40018, u""},  // no text of its own
        {0x4001B, u""},
        {0x25E0002, u""},
    };
    for (const Case& c : cases) {
        const Error error(c.code, COMMON_ERROR_SITE(kFile, "T", 2));
        EXPECT_EQ(Text(ErrorToMessageText(error)), c.text) << std::hex << c.code;
    }
    // An error without a record has no code to look up and gives an empty text.
    EXPECT_EQ(ErrorToMessageText(Error()).length(), 0);
}

}  // namespace
}  // namespace Common

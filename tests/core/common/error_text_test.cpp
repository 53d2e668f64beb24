/*
 * Checks the readable dump of an error chain, character for character. GetErrorText writes a block
 * for the head and one for each cause below it, stopping at a record whose code is 0, while
 * FormatErrorInfo writes a single block. The expected strings are put together from ErrorSiteBase
 * and strerror, so that site identifiers and system messages need not be spelled out.
 */
#include "core/common/error_text.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/common/error_parameters.h"
#include "core/common/messages.h"

namespace Common {
namespace {

constexpr char kFile[] = "tests/core/common/error_text_test";

// Goes through unsigned char so that bytes from 0x80 up are not sign-extended. Each byte becomes
// one unit, with no UTF-8 decoding.
std::u16string Widen(const std::string& text) {
    std::u16string out;
    for (const char c : text) out.push_back(static_cast<unsigned char>(c));
    return out;
}

std::u16string Hex(uint64_t value) {
    // The longest result is "0x", 16 digits and the terminator, 19 characters in all.
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, value);
    return Widen(text);
}

// A code-only record whose code is 0 (no constructor makes one).
Error ZeroCodeRecord() {
    // Only the `ops` pointer is borrowed from this record. The table has to outlive it, as
    // `code_only` is gone when the function returns.
    const Error code_only(1, COMMON_ERROR_SITE(kFile, "Zero", 1));
    return Error(AllocateErrorInfo(0, code_only.GetHead()->ops, COMMON_ERROR_SITE(kFile, "Zero", 2),
                                   nullptr, 0));
}

// The flag tells wide values from narrow ones: `path` is given as char bytes, `target` as char16_t
// text.
constexpr ErrorParameter kPathParameters[] = {{"path", false}, {"target", true}};
constexpr ErrorParameterKind kPathKind = {kPathParameters, 2, "path,target,$module"};

TEST(ErrorTextTest, EmptyErrorsReadSuccess) {
    EXPECT_EQ(GetErrorText(Error()), u"Success");
    EXPECT_EQ(GetErrorText(Error(0, u"dropped", COMMON_ERROR_SITE(kFile, "T", 1))), u"Success");
    // A head record whose code is 0 counts as success too.
    EXPECT_EQ(GetErrorText(ZeroCodeRecord()), u"Success");
}

// The layout of a file-layer error with the system's reason below it.
TEST(ErrorTextTest, ChainWithPosixCause) {
    Error error(0x40001, GetMessageText(2257),
                COMMON_ERROR_SITE("core/file/unix/posixsp", "Read", 74));
    error.AddPosixError(5);
    // A lone "|" separates the blocks, numbers are printed in hexadecimal (error 5 shows as 0x5),
    // and the last line has no line feed.
    const std::u16string expected =
        u"Error 0x40001: Error occurred while reading the file.\n"
        u"| line: " +
        Hex(ErrorSiteBase("core/file/unix/posixsp") + 74) +
        u"\n"
        u"| file: core/file/unix/posixsp:74\n"
        u"| function: Read\n"
        u"| $module: mvsetup_AgentZel_lxa64_12420\n"
        u"|\n"
        u"| error 0xfff1: " +
        Widen(std::strerror(5)) +
        u"\n"
        u"| line: " +
        Hex(ErrorSiteBase("core/common/error") + 339) +
        u"\n"
        u"| file: core/common/error:339\n"
        u"| function: AddPosixError\n"
        u"| code: 0x5\n"
        u"| $module: mvsetup_AgentZel_lxa64_12420";
    EXPECT_EQ(GetErrorText(error), expected);
}

// Each line feed inside a text or value is followed by "| ", so a continuation line cannot be
// taken for the start of a new entry.
TEST(ErrorTextTest, LineFeedsInTextsAndValuesStayInsideTheBlock) {
    const std::u16string target = u"first\nsecond";
    const Error error =
        MakeParameterError<kPathKind>(0x7, u"one\ntwo", {"caf\xc3\xa9\xff", target.c_str()},
                                      COMMON_ERROR_SITE(kFile, "Format", 12));
    std::u16string text;
    FormatErrorInfo(text, error, true);
    const std::u16string expected =
        u"Error 0x7: one\n| two\n"
        u"| line: " +
        Hex(ErrorSiteBase(kFile) + 12) +
        u"\n"
        u"| file: " +
        Widen(kFile) +
        u":12\n"
        u"| function: Format\n"
        // Narrow values are UTF-8; an invalid byte shows as U+FFFD.
        u"| path: caf\u00e9\ufffd\n"
        u"| target: first\n| second\n"
        u"| $module: mvsetup_AgentZel_lxa64_12420";
    EXPECT_EQ(text, expected);

    // As a cause the block is introduced by "| error"; FormatErrorInfo replaces its output.
    FormatErrorInfo(text, error, false);
    // The 23 units are the leading line feed, 16 for the first line, another line feed and 5 for
    // "| two".
    EXPECT_EQ(text.substr(0, 23), u"\n| error 0x7: one\n| two");
}

// The colon goes when there is no text, and the file and function lines go when there is no site.
// The identifier is printed even when it is 0.
TEST(ErrorTextTest, RecordWithoutSiteOrTextShowsOnlyWhatItHas) {
    const Error error(GetOutOfMemoryErrorInfo());
    EXPECT_EQ(GetErrorText(error),
              u"Error 0xfff2\n| line: 0x0\n| $module: mvsetup_AgentZel_lxa64_12420");
}

TEST(ErrorTextTest, CausesEndAtARecordWithCodeZero) {
    Error head(0x40007, u"outer", COMMON_ERROR_SITE(kFile, "A", 1));
    Error middle(0x40011, u"inner", COMMON_ERROR_SITE(kFile, "B", 2));
    Error tail(0x40001, u"hidden", COMMON_ERROR_SITE(kFile, "D", 4));
    Error zero_with_tail = ZeroCodeRecord();
    // The chain is linked from the tail upwards. Once a record is the cause of another it is
    // shared, and SetCause on it would then work on a clone that the chain does not see.
    zero_with_tail.SetCause(tail);
    middle.SetCause(zero_with_tail);
    head.SetCause(middle);
    const std::u16string text = GetErrorText(head);
    EXPECT_NE(text.find(u"| error 0x40011: inner"), std::u16string::npos);
    EXPECT_EQ(text.find(u"hidden"), std::u16string::npos);
    // The record with code 0 is not printed itself either; it only ends the walk.
    EXPECT_EQ(text.find(u"error 0x0"), std::u16string::npos);
}

}  // namespace
}  // namespace Common

// Catalog messages formatted with the arguments their callers give, real errors included.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/common/messages.h"
#include "core/file/unix/posix_dir.h"
#include "processor/format/error_format.h"
#include "processor/format/message_format.h"
#include "tests/processor/format/format_test_text.h"
#include "tests/processor/icu_test_defaults.h"
#include "tests/support/temp_dir.h"

namespace Processor {
namespace {

using textfmt_tests::FormatMessage;
using textfmt_tests::Text;
using textfmt_tests::Utf8;

// Looks the text up at each call, so a table of cases can name messages by number and the
// catalog's own wording is what gets formatted.
std::u16string Catalog(uint32_t number) { return Common::GetMessageText(number); }

// The error of creating a file in a directory that does not exist.
Common::Error CreateError(const std::u16string& path) {
    const std::unique_ptr<rio_dir> dir(OpenCurrentDir());
    const std::unique_ptr<o_file> file(dir->Create(path.c_str(), false, nullptr));
    // A non-fatal check: if a file were created, the failure is recorded and the function still
    // returns, with whatever error the directory holds.
    EXPECT_EQ(file, nullptr);
    // The error is kept by the directory object, not returned by Create, so it has to be taken out
    // before `dir` goes out of scope.
    return dir->TakeError();
}

TEST(ProcessorCatalogMessagesTest, TemporaryFileErrorShowsTheFullErrorText) {
    test_support::TempDir temp;
    const std::u16string path = Text(String::fromUTF8(temp.path() + "/missing/file.tmp"));
    const Common::Error error = CreateError(path);
    // Stops here when nothing failed, since the comparisons below mean something only for a real
    // error.
    ASSERT_TRUE(error.Failed());
    String full;
    // The expected text comes from the error formatter itself, because the system's wording and
    // the error's site are not fixed by this test.
    CreateErrorFormat()->Format(full, error);
    const std::vector<Variant> args = {Variant::FromString(String(path.c_str())),
                                       Variant::FromError(error)};
    EXPECT_EQ(Utf8(FormatMessage(*CreateMessageFormat(), Catalog(443), args)),
              Utf8(u"Failed to create temporary file '" + path + u"': " + Text(full)));
    // Both sides of the comparison above contain `full`, so it would also hold for an empty one.
    // This line checks separately that the text carries the code line.
    EXPECT_NE(Text(full).find(u"Error code: 0x"), std::u16string::npos);
}

TEST(ProcessorCatalogMessagesTest, VariantAndCopyMessages) {
    struct Case {
        uint32_t message;
        std::vector<Variant> args;
        std::u16string expected;
    };
    // Identifiers and strings appear as given, while numbers take the locale's grouping, so -12345
    // becomes -12,345 inside the quotes. Message 1793 gets an argument that its expected text
    // doesn't show, and 3616 gets none, so Format then receives a count of 0.
    const Case cases[] = {
        {2124,
         {Variant::FromIdentifier("TString"), Variant::FromString(String(u"12 apples")),
          Variant::FromIdentifier("TDouble")},
         u"Failed to convert from TString('12 apples') to TDouble."},
        {2126,
         {Variant::FromIdentifier("TError"), Variant::FromIdentifier("TLong"),
          Variant::FromLong(-12345)},
         u"Failed to get value of type 'TError' from value TLong('-12,345')."},
        {1973,
         {Variant::FromLong(7), Variant::FromIdentifier("Type")},
         u"Failed to convert value '7' of enumerator 'Type' to a string value."},
        {1793, {Variant::FromLong(0)}, u"Failed to read the file."},
        {3616, {}, u"File copying..."},
    };
    const auto format = CreateMessageFormat();
    for (const Case& c : cases) {
        // The message number is streamed so that a failure tells which row of the table it belongs
        // to.
        EXPECT_EQ(Utf8(FormatMessage(*format, Catalog(c.message), c.args)), Utf8(c.expected))
            << c.message;
    }
}

}  // namespace
}  // namespace Processor

/*
 * Checks how a resource is chosen by language, using zip archives built in memory. The root member
 * stands for "en", and other languages have a folder named by their code. A single code is looked
 * up without fallback; without a given language, the codes of the language list are tried in order
 * and then the root. Member contents differ, so the text read shows which one was opened. The last
 * test covers reading a whole member into memory, which gives all of the data or none.
 */
#include "core/common/resource/localized_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/language_codes.h"
#include "tests/support/memory_zip.h"
#include "tests/support/zip_writer.h"

namespace Common {
namespace {

using test_support::BuildZip;
using test_support::LanguageCodes;
using test_support::OpenZipBytes;
using test_support::ZipMember;

// The whole content of a file, read until it reports its end.
std::string Contents(si_file* file) {
    std::string text;
    // Smaller than some contents, so that they take several reads. A short read marks the end;
    // content of exactly 7 bytes would need a second read that gives 0.
    char buffer[7];
    for (;;) {
        uint64_t read = 0;
        file->Read(buffer, sizeof buffer, read);
        text.append(buffer, read);
        if (read < sizeof buffer) return text;
    }
}

// Takes ownership, so the file is released after reading. "(none)" keeps a missing file apart from
// an empty one.
std::string Content(std::unique_ptr<si_file> file) {
    return file ? Contents(file.get()) : std::string("(none)");
}

TEST(LocalizedFileTest, OneLanguage) {
    const std::unique_ptr<si_dir> dir =
        OpenZipBytes(BuildZip({{"x.txt", "root"}, {"de/x.txt", "german"}, {"zh/x.txt", "zh"}}));
    ASSERT_TRUE(dir);
    struct Case {
        const char* language;
        const char* content;
    };
    // "DE" finds the folder "de", so case is ignored. "fr" does not fall back to the root, and an
    // empty or null language finds nothing.
    const Case cases[] = {{"en", "root"},   {"de", "german"}, {"DE", "german"},
                          {"fr", "(none)"}, {"", "(none)"},   {nullptr, "(none)"}};
    for (const Case& c : cases) {
        EXPECT_EQ(
            Content(std::unique_ptr<si_file>(OpenFileForLanguage(dir.get(), "x.txt", c.language))),
            c.content)
            << (c.language ? c.language : "(null)");
    }
    EXPECT_EQ(OpenFileForLanguage(nullptr, "x.txt", "en"), nullptr);
    EXPECT_EQ(OpenLocalizedFile(nullptr, "x.txt", nullptr), nullptr);
    // A language given to OpenLocalizedFile is used alone, without the root fallback.
    EXPECT_EQ(Content(std::unique_ptr<si_file>(OpenLocalizedFile(dir.get(), "x.txt", "zh"))), "zh");
    EXPECT_EQ(OpenLocalizedFile(dir.get(), "x.txt", "fr"), nullptr);
}

TEST(LocalizedFileTest, TheLanguageListInOrderThenTheRoot) {
    struct Case {
        std::vector<std::string> codes;
        std::vector<ZipMember> members;
        const char* content;
        const char* code;
    };
    // With zh_TW alone, the folder "zh" is not tried: a shorter code counts only if the list holds
    // it. The root is reported as "en", and so is a search that finds nothing.
    const std::vector<Case> cases = {
        {{"zh_TW", "zh", "en"}, {{"zh/x", "zh"}, {"x", "root"}}, "zh", "zh"},
        {{"zh_TW", "zh", "en"}, {{"zh_TW/x", "tw"}, {"zh/x", "zh"}}, "tw", "zh_TW"},
        {{"zh_TW", "zh"}, {{"x", "root"}}, "root", "en"},
        {{"zh_TW"}, {{"zh/x", "zh"}, {"x", "root"}}, "root", "en"},
        {{"de"}, {{"zh/x", "zh"}}, "(none)", "en"},
    };
    for (const Case& c : cases) {
        const LanguageCodes codes(c.codes);
        const std::unique_ptr<si_dir> dir = OpenZipBytes(BuildZip(c.members));
        ASSERT_TRUE(dir);
        char code[16] = "unset";
        EXPECT_EQ(Content(std::unique_ptr<si_file>(
                      OpenFileForLanguages(dir.get(), "x", code, sizeof code))),
                  c.content);
        EXPECT_STREQ(code, c.code);
        // A null language makes OpenLocalizedFile use the same list and root fallback.
        EXPECT_EQ(Content(std::unique_ptr<si_file>(OpenLocalizedFile(dir.get(), "x", nullptr))),
                  c.content);
    }
}

TEST(LocalizedFileTest, TheCodeIsCutToTheBuffer) {
    const LanguageCodes codes({"zh_TW"});
    const std::unique_ptr<si_dir> dir = OpenZipBytes(BuildZip({{"zh_TW/x", "tw"}, {"x", "root"}}));
    // Filled without a terminator, so the comparison below holds only if the call writes one.
    // Three bytes leave room for "zh" out of "zh_TW".
    char code[3] = {'?', '?', '?'};
    delete OpenFileForLanguages(dir.get(), "x", code, sizeof code);
    EXPECT_STREQ(code, "zh");
    // No member "y" exists, so the result is null, which delete accepts, and the code is "en".
    delete OpenFileForLanguages(dir.get(), "y", code, 2);
    EXPECT_STREQ(code, "e");  // "en" cut to the buffer, still terminated
    // A caller that does not want the code may pass no buffer.
    delete OpenFileForLanguages(dir.get(), "x", nullptr, 0);
}

TEST(LocalizedFileTest, ReadLocalizedFileReadsWholeFilesOnly) {
    test_support::ZipLayout layout;
    std::string zip = BuildZip({{"big", std::string(100000, 'b')},
                                {"stored", "plain", 0},
                                {"empty", ""},
                                {"damaged", "checked data", 0},
                                {"method", "data", 12}},
                               "", &layout);
    // The fourth member is stored uncompressed, so flipping one bit changes its content but not
    // its length, and only the checksum can reveal it.
    zip[layout.data[3]] ^= 1;  // the CRC-32 no longer matches
    const std::unique_ptr<si_dir> dir = OpenZipBytes(zip);
    ASSERT_TRUE(dir);
    struct Case {
        const char* name;
        const char* expected;  // null: no data
    };
    const std::string big(100000, 'b');
    // An empty member gives null like a missing one, so callers cannot tell them apart.
    const Case cases[] = {{"big", big.c_str()}, {"stored", "plain"}, {"empty", nullptr},
                          {"damaged", nullptr}, {"method", nullptr}, {"missing", nullptr}};
    const LanguageCodes codes({"en"});
    for (const Case& c : cases) {
        // A value no member has as its size, which shows that a failed read leaves it alone.
        uint32_t size = 12345;
        const std::unique_ptr<unsigned char[]> data =
            ReadLocalizedFile(dir.get(), c.name, nullptr, size);
        if (c.expected == nullptr) {
            EXPECT_EQ(data, nullptr) << c.name;
            EXPECT_EQ(size, 12345u) << c.name;
        } else {
            ASSERT_NE(data, nullptr) << c.name;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.get()), size), c.expected);
        }
    }
}

}  // namespace
}  // namespace Common

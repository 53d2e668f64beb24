/*
 * Reads archive members through SIFileWrapper and checks what reaches the wrapper's own error when
 * a read or a rewind fails. The archives are built in memory; one member is altered after building
 * and another has its reads made to fail. The module in an expected error tells which side raised
 * it: kZip for the archive, kWrapper for a wrapper that holds no handle.
 */
#include "core/common/resource/si_file_wrapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/common/error_text.h"
#include "core/file/zipfile.h"
#include "tests/support/error_expect.h"
#include "tests/support/faulty_file.h"
#include "tests/support/memory_zip.h"
#include "tests/support/zip_writer.h"

namespace Common {
namespace {

using test_support::BuildZip;
using test_support::ErrorIs;
using test_support::ZipMember;

constexpr char kWrapper[] = "core/common/resource/si_file_wrapper";
constexpr char kZip[] = "core/file/zipfile";

std::unique_ptr<SIFileWrapper> WrapMember(si_dir& dir, const char16_t* name) {
    si_file* member = dir.OpenI(name, false);
    return member ? std::make_unique<SIFileWrapper>(member) : nullptr;
}

// Stops at the first read that does not fill the buffer. A wrapper that has failed gives 0 bytes,
// which ends the loop too. A text whose length is a multiple of 5 costs one more read, which gives
// 0.
std::string ReadAll(si_file& file) {
    std::string text;
    char buffer[5];
    uint64_t read = 0;
    do {
        file.Read(buffer, sizeof buffer, read);
        text.append(buffer, read);
    } while (read == sizeof buffer);
    return text;
}

TEST(SIFileWrapperTest, ReadsAMemberWhole) {
    const std::unique_ptr<si_dir> dir =
        test_support::OpenZipBytes(BuildZip({{"a.xml", std::string(40000, 'q') + "end"}}));
    const std::unique_ptr<SIFileWrapper> file = WrapMember(*dir, u"a.xml");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), 40003u);
    EXPECT_EQ(ReadAll(*file), std::string(40000, 'q') + "end");
    EXPECT_FALSE(file->error.Failed());
}

// The archive side's failure arrives as the wrapper's error with the archive's codes and sites.
TEST(SIFileWrapperTest, MemberFailuresBecomeTheWrappersError) {
    test_support::ZipLayout layout;
    std::string zip =
        BuildZip({{"damaged", "some stored data", 0}, {"unread", "more data", 0}}, "", &layout);
    // One flipped bit keeps the length at 16, so the data still comes out in full and only the
    // error tells that it is damaged.
    zip[layout.data[0]] ^= 0x20;
    auto* archive_file = new test_support::FaultyFile(zip);
    const std::unique_ptr<si_dir> dir(OpenZipFile(archive_file));
    ASSERT_TRUE(dir);
    // Set after the archive is opened, so that the member's read fails and not the opening.
    archive_file->FailReadsAt(layout.data[1], 1);  // the data of "unread"

    const std::unique_ptr<SIFileWrapper> damaged = WrapMember(*dir, u"damaged");
    EXPECT_EQ(ReadAll(*damaged).size(), 16u);
    EXPECT_TRUE(ErrorIs(damaged->error, {0x4000D, 2216, kZip, "Read", 82}));
    // Once failed, the wrapper does nothing.
    uint64_t read = 7;
    char byte;
    damaged->Read(&byte, 1, read);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(damaged->Size(), 0u);

    const std::unique_ptr<SIFileWrapper> unread = WrapMember(*dir, u"unread");
    ReadAll(*unread);
    EXPECT_TRUE(ErrorIs(unread->error, {0x40001, 2257, kZip, "Read", 129}));
    // The cause from the archive file travels too.
    ASSERT_NE(unread->error.GetHead()->next, nullptr);
    EXPECT_NE(GetErrorText(unread->error).find(u"| function: Read\n| $module"),
              std::u16string::npos);
    EXPECT_STREQ(unread->error.GetHead()->next->file, "faulty_file");

    // A fresh wrapper is needed here, since the one above has failed and would ignore the call.
    const std::unique_ptr<SIFileWrapper> rewound = WrapMember(*dir, u"unread");
    rewound->Rewind();  // a member is read once from the front
    EXPECT_TRUE(ErrorIs(rewound->error, {0x4000E, 2275, kZip, "Rewind", 160}));
}

TEST(SIFileWrapperTest, WithoutAHandleItsOwnErrorsAreSet) {
    struct Case {
        void (*call)(SIFileWrapper&);
        test_support::ExpectedError error;
    };
    const Case cases[] = {
        {[](SIFileWrapper& f) {
             char buffer[4];
             // Preset to 9 to show that Read sets the count to 0 even when it fails.
             uint64_t read = 9;
             f.Read(buffer, sizeof buffer, read);
             EXPECT_EQ(read, 0u);
         },
         {0x40001, 2257, kWrapper, "Read", 74}},
        {[](SIFileWrapper& f) { f.Rewind(); }, {0x40005, 2266, kWrapper, "Rewind", 59}},
        {[](SIFileWrapper& f) { EXPECT_EQ(f.Size(), 0u); }, {0x40001, 2257, kWrapper, "Size", 66}},
    };
    for (const Case& c : cases) {
        SIFileWrapper file(nullptr);
        c.call(file);
        EXPECT_TRUE(ErrorIs(file.error, c.error));
    }
}

}  // namespace
}  // namespace Common

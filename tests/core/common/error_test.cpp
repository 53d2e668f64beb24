/*
 * Checks the reference-counted error value by looking straight at the records behind it. An Error
 * holds a head record or null, where null means success; causes hang below the head through
 * `next`. Copies share a record and raise its count, so the tests on SetCause and cloning check
 * that a change made through one handle does not show through another. Behaviour that differs by
 * kind of record is reached through the record's `ops` table.
 */
#include "core/common/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/common/messages.h"

namespace Common {
namespace {

constexpr char kFile[] = "tests/core/common/error_test";

// A relaxed load is enough, since these tests run on one thread and need only the value, not any
// ordering.
int64_t Refs(const ErrorInfo* record) { return __atomic_load_n(&record->refs, __ATOMIC_RELAXED); }

// With code 0 no record is kept, so the text is dropped and each constructor leaves a null head.
// Copying must cope with that null head as well.
TEST(ErrorTest, CodeZeroIsTheEmptyErrorWhateverTheText) {
    const Error plain(0, COMMON_ERROR_SITE(kFile, "Test", 1));
    const Error narrow(0, "dropped", COMMON_ERROR_SITE(kFile, "Test", 2));
    const Error wide(0, u"dropped", COMMON_ERROR_SITE(kFile, "Test", 3));
    for (const Error* e : {&plain, &narrow, &wide}) {
        EXPECT_EQ(e->GetHead(), nullptr);
        EXPECT_FALSE(e->Failed());
        const Error copy = *e;
        EXPECT_EQ(copy.GetHead(), nullptr);
    }
    EXPECT_EQ(kEmptyError.GetHead(), nullptr);
}

TEST(ErrorTest, RecordsCarryCodeSiteAndText) {
    const Error e(0x40001, u"message", COMMON_ERROR_SITE(kFile, "Read", 74));
    const ErrorInfo* head = e.GetHead();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->code, 0x40001u);
    EXPECT_STREQ(head->file, kFile);
    EXPECT_STREQ(head->function, "Read");
    EXPECT_EQ(head->line, 74);
    // The identifier is the base of the file plus the line, here base + 74.
    EXPECT_EQ(head->site_id, ErrorSiteBase(kFile) + 74);
    EXPECT_EQ(Refs(head), 1);
    EXPECT_EQ(e.GetText(), u"message");
    EXPECT_EQ(head->next, nullptr);
}

TEST(ErrorTest, SiteIdentifiersShareAFileBaseAndDifferBetweenFiles) {
    const ErrorSite a = COMMON_ERROR_SITE("core/file/zipfile", "F", 10);
    const ErrorSite b = COMMON_ERROR_SITE("core/file/zipfile", "G", 25);
    const ErrorSite c = COMMON_ERROR_SITE("core/file/memfile", "F", 10);
    // The shared base cancels out, leaving 25 - 10 = 15.
    EXPECT_EQ(b.id - a.id, 15u);
    EXPECT_NE(a.id, c.id);
}

TEST(ErrorTest, NarrowTextIsWidenedAsLatin1) {
    // Byte 0xE9 must become U+00E9. Widening it through a signed char would give 0xFFE9 instead.
    const Error e(7, "caf\xe9", COMMON_ERROR_SITE(kFile, "Test", 1));
    EXPECT_EQ(e.GetText(), std::u16string(u"caf\u00e9"));
    const Error code_only(7, COMMON_ERROR_SITE(kFile, "Test", 2));
    EXPECT_EQ(code_only.GetText(), u"");
}

TEST(ErrorTest, CatalogTextsAreKeptByPointerOthersAreCopied) {
    const char16_t* catalog_text = GetMessageText(2257);
    const Error from_catalog(0x40001, catalog_text, COMMON_ERROR_SITE(kFile, "Test", 1));
    // Reference 0 is the text pointer. Comparing addresses and not contents is what proves that
    // nothing was copied.
    EXPECT_EQ(GetErrorInfoReference(from_catalog.GetHead(), 0), catalog_text);
    // The record has room for one eight-byte slot after its header, and none for characters.
    EXPECT_EQ(from_catalog.GetHead()->size, sizeof(ErrorInfo) + sizeof(uint64_t));

    // The buffer is on the heap so that it can be deleted before the text is read back. A record
    // that had kept this pointer would then read freed memory.
    std::u16string* local = new std::u16string(u"a text in a buffer that goes away");
    const Error copied(0x40001, local->c_str(), COMMON_ERROR_SITE(kFile, "Test", 2));
    EXPECT_NE(GetErrorInfoReference(copied.GetHead(), 0), local->c_str());
    delete local;
    EXPECT_EQ(copied.GetText(), u"a text in a buffer that goes away");
}

TEST(ErrorTest, CopiesShareRecordsAndReleaseThem) {
    Error a(5, u"x", COMMON_ERROR_SITE(kFile, "Test", 1));
    {
        Error b = a;
        EXPECT_EQ(b.GetHead(), a.GetHead());
        EXPECT_EQ(Refs(a.GetHead()), 2);
        Error c;
        c = b;
        EXPECT_EQ(Refs(a.GetHead()), 3);
        c = c;  // self-assignment keeps the record
        EXPECT_EQ(Refs(a.GetHead()), 3);
    }
    // Leaving the block released the references of `b` and `c`, so the count goes from 3 back to
    // 1.
    EXPECT_EQ(Refs(a.GetHead()), 1);
    Error moved = std::move(a);
    // A move hands over the reference: the source becomes empty and the count stays at 1.
    EXPECT_EQ(a.GetHead(), nullptr);
    EXPECT_EQ(Refs(moved.GetHead()), 1);
}

TEST(ErrorTest, SetCauseOnASharedHeadClonesIt) {
    Error original(1, u"head", COMMON_ERROR_SITE(kFile, "Test", 1));
    Error old_cause(2, u"old cause", COMMON_ERROR_SITE(kFile, "Test", 2));
    original.SetCause(old_cause);
    // This copy makes the head shared, with a count of 2. Writing `next` in place would then
    // change the cause of `original` too, so SetCause has to give `copy` a head of its own.
    Error copy = original;
    const Error new_cause(3, u"new cause", COMMON_ERROR_SITE(kFile, "Test", 3));
    copy.SetCause(new_cause);

    ASSERT_NE(copy.GetHead(), original.GetHead());
    EXPECT_EQ(original.GetHead()->next, old_cause.GetHead());
    EXPECT_EQ(copy.GetHead()->next, new_cause.GetHead());
    EXPECT_EQ(copy.GetText(), u"head");
    EXPECT_EQ(Refs(copy.GetHead()), 1);
    // The clone took the place of the shared head in `copy`, which released it: 2 goes back to 1.
    EXPECT_EQ(Refs(original.GetHead()), 1);
    EXPECT_EQ(Refs(old_cause.GetHead()), 2);  // `old_cause` and the original head
    EXPECT_EQ(Refs(new_cause.GetHead()), 2);  // `new_cause` and the clone
}

TEST(ErrorTest, SetCauseOnAnUnsharedHeadReplacesTheCause) {
    Error e(1, u"head", COMMON_ERROR_SITE(kFile, "Test", 1));
    // The raw pointer stays valid because `e` keeps its reference and, as the only holder, has its
    // head changed in place.
    const ErrorInfo* head = e.GetHead();
    e.SetCause(Error(2, u"first", COMMON_ERROR_SITE(kFile, "Test", 2)));
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(head->next->code, 2u);
    // An empty error takes the cause away: `next` becomes null and the head record stays the same.
    e.SetCause(Error());
    EXPECT_EQ(e.GetHead(), head);
    EXPECT_EQ(head->next, nullptr);
}

TEST(ErrorTest, SetCauseOnAnEmptyErrorAdoptsTheChain) {
    Error cause(2, u"cause", COMMON_ERROR_SITE(kFile, "Test", 2));
    Error e;
    // With no head to attach to, the cause itself becomes the head, shared and not copied, hence
    // the count of 2.
    e.SetCause(cause);
    EXPECT_EQ(e.GetHead(), cause.GetHead());
    EXPECT_EQ(Refs(cause.GetHead()), 2);
}

TEST(ErrorTest, AddPosixErrorMakesAPosixCause) {
    Error empty;
    // On an empty error the new record becomes the head; further down, on an error that has a
    // head, it goes below it as `next`.
    empty.AddPosixError(ENOENT);
    const ErrorInfo* posix = empty.GetHead();
    ASSERT_NE(posix, nullptr);
    EXPECT_EQ(posix->code, kPosixErrorCode);
    EXPECT_STREQ(posix->ops->GetParameterNames(posix), "code,$module");
    EXPECT_EQ(posix->ops->GetIntParameter(posix, "code"), static_cast<uint64_t>(ENOENT));
    // An unknown integer parameter reads as 0, which a caller cannot tell from a stored 0.
    EXPECT_EQ(posix->ops->GetIntParameter(posix, "other"), 0u);
    EXPECT_STREQ(posix->function, "AddPosixError");
    EXPECT_STREQ(posix->file, "core/common/error");
    // Without a site argument the record names the place inside AddPosixError, not the caller. The
    // expected line follows that source file, so moving the code there means changing this number
    // and the one in error_text_test.
    EXPECT_EQ(posix->line, 339);
    std::u16string expected;
    for (const char* p = std::strerror(ENOENT); *p; ++p) expected.push_back(*p);
    EXPECT_EQ(empty.GetText(), expected);

    Error read_error(0x40001, GetMessageText(2257), COMMON_ERROR_SITE(kFile, "Read", 74));
    read_error.AddPosixErrorAt(EIO, COMMON_ERROR_SITE(kFile, "Caller", 9));
    const ErrorInfo* cause = read_error.GetHead()->next;
    ASSERT_NE(cause, nullptr);
    EXPECT_EQ(cause->ops->GetIntParameter(cause, "code"), static_cast<uint64_t>(EIO));
    EXPECT_STREQ(cause->function, "Caller");

    // A clone keeps the parameters but not the cause, and starts with one reference of its own.
    const ErrorInfo* clone = cause->ops->Clone(cause);
    EXPECT_EQ(clone->ops->GetIntParameter(clone, "code"), static_cast<uint64_t>(EIO));
    EXPECT_EQ(clone->next, nullptr);
    EXPECT_EQ(clone->refs, 1);
    // The test is the only holder of the clone, so it may free it directly without going through
    // the count.
    clone->ops->Free(const_cast<ErrorInfo*>(clone));
}

TEST(ErrorTest, EveryKindAnswersModule) {
    Error message(1, u"m", COMMON_ERROR_SITE(kFile, "Test", 1));
    Error narrow(1, "n", COMMON_ERROR_SITE(kFile, "Test", 2));
    Error code(1, COMMON_ERROR_SITE(kFile, "Test", 3));
    Error posix;
    posix.AddPosixError(EPERM);
    for (const Error* e : {&message, &narrow, &code, &posix}) {
        const ErrorInfo* r = e->GetHead();
        EXPECT_STREQ(r->ops->GetNarrowParameter(r, "$module"), "mvsetup_AgentZel_lxa64_12420");
        EXPECT_EQ(r->ops->GetNarrowParameter(r, "token"), nullptr);
        // `$module` is a narrow parameter, so asking for it as a wide one gives null, as an
        // unknown name does.
        EXPECT_EQ(r->ops->GetWideParameter(r, "$module"), nullptr);
    }
    EXPECT_STREQ(code.GetHead()->ops->GetParameterNames(code.GetHead()), "$module");
}

TEST(ErrorTest, ClonedTextRecordsAreSelfContained) {
    Error e(9, u"inline text", COMMON_ERROR_SITE(kFile, "Test", 1));
    ErrorInfo* clone = e.GetHead()->ops->Clone(e.GetHead());
    // `e` held the only reference, so the original is gone before the clone is read. The clone
    // must therefore own its characters and not point into the old record.
    e = Error();  // frees the original record
    std::u16string text;
    clone->ops->GetText(clone, text);
    EXPECT_EQ(text, u"inline text");
    ReleaseErrorInfo(clone);
}

TEST(ErrorTest, OutOfMemoryRecordIsStaticAndNeverFreed) {
    ErrorInfo* oom = GetOutOfMemoryErrorInfo();
    EXPECT_EQ(oom->code, kOutOfMemoryErrorCode);
    EXPECT_EQ(oom->site_id, 0u);
    EXPECT_EQ(oom->file, nullptr);
    // The record is shared by the whole process, so the counts are compared with a starting value
    // and not with fixed numbers.
    const int64_t before = Refs(oom);
    {
        Error a(oom);
        Error b = a;
        EXPECT_EQ(Refs(oom), before + 2);
    }
    EXPECT_EQ(Refs(oom), before);
    // At least one reference remains with no handle alive, so releasing handles never brings the
    // count to zero.
    EXPECT_GE(before, 1);
}

TEST(ErrorTest, CodeHelpers) {
    // The first argument is the high half: 0x4 << 16 | 0x1 = 0x40001. The two helpers below split
    // a code the same way.
    EXPECT_EQ(MakeLong(0x4, 0x1), 0x40001u);
    EXPECT_EQ(HiWord(0x25D0003), 0x25Du);
    EXPECT_EQ(LoWord(0x25D0003), 0x3u);
}

TEST(ErrorTest, ThrownAndCaughtByValue) {
    try {
        throw Error(0x40002, GetMessageText(2226), COMMON_ERROR_SITE(kFile, "Test", 1));
    } catch (const Error& e) {
        EXPECT_EQ(e.GetCode(), 0x40002u);
        EXPECT_EQ(e.GetText(), u"The end of the file has been reached.");
    }
}

}  // namespace
}  // namespace Common

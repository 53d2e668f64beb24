/*
 * Checks how MakePosixError builds an error record from the current errno. The tests set errno,
 * make the error, and read the record back through GetHead() and its ops table: code, message,
 * source position, parameters and the attached errno. Where errno says something more exact than
 * the caller's code and message, it replaces both; otherwise they stay as given. MakePathError is
 * the counterpart that records paths but attaches no errno.
 */
#include "core/file/unix/posix_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "core/include/file/file.h"
#include "tests/support/error_expect.h"
#include "tests/support/posix_cause.h"

namespace {

using test_support::ErrorIs;
using test_support::PosixCause;

// One row of the table: the errno, the code and message the caller offers, then the pair expected
// in the record. A delete offered as 2262 that failed with ENOENT must come out as
// kFileErrorNotFound with 2247.
struct MappingCase {
    int error_number;
    uint32_t given_code;
    uint32_t given_message;
    uint32_t code;
    uint32_t message;
};

TEST(MakePosixErrorTest, TranslatesErrnoAndAttachesIt) {
    const MappingCase cases[] = {
        {EPERM, kFileErrorOpen, 2251, kFileErrorAccessDenied, 2201},
        {EACCES, kFileErrorOpen, 2251, kFileErrorAccessDenied, 2201},
        {ETXTBSY, kFileErrorWrite, 2302, kFileErrorAccessDenied, 2201},
        // A refused lock stays a lock failure.
        {EACCES, kFileErrorLock, 2239, kFileErrorLock, 2239},
        {EPERM, kFileErrorLock, 2239, kFileErrorLock, 2239},
        {EAGAIN, kFileErrorLock, 2239, kFileErrorLock, 2239},
        {ENOENT, kFileErrorDelete, 2262, kFileErrorNotFound, 2247},
        {ENOMEM, kFileErrorRead, 2257, kFileErrorNoMemory, 2252},
        {EBUSY, kFileErrorDelete, 2262, kFileErrorNotReady, 2249},
        {ENODEV, kFileErrorOpen, 2251, kFileErrorNotReady, 2249},
        {ENOMEDIUM, kFileErrorOpen, 2251, kFileErrorNotReady, 2249},
        {EEXIST, kFileErrorCreate, 2217, kFileErrorExists, 2202},
        {ENOSPC, kFileErrorWrite, 2302, kFileErrorDiskFull, 2221},
        {EROFS, kFileErrorWrite, 2302, kFileErrorReadOnly, 2256},
        {EOPNOTSUPP, kFileErrorWrite, 2302, kFileErrorNotSupported, 2275},
        {EIO, kFileErrorRead, 2257, kFileErrorRead, 2257},
        {0, kFileErrorEndOfFile, 2226, kFileErrorEndOfFile, 2226},
    };
    for (const auto& c : cases) {
        // errno is a hidden input of the call, so it is set directly before it. The checks below
        // compare with c.error_number, since later calls may change errno.
        errno = c.error_number;
        const Common::Error e = MakePosixError(c.given_code, c.given_message, nullptr, nullptr,
                                               COMMON_ERROR_SITE(kPosixSource, "Test", 5));
        EXPECT_TRUE(ErrorIs(e, {c.code, c.message, kPosixSource, "Test", 5})) << c.error_number;
        EXPECT_EQ(PosixCause(e), c.error_number);
        // With both paths null the record carries just the module parameter.
        EXPECT_STREQ(e.GetHead()->ops->GetParameterNames(e.GetHead()), "$module");
    }
}

TEST(MakePosixErrorTest, PathsBecomeNamedParameters) {
    std::string path = "/a/b";
    errno = ENOENT;
    const Common::Error one = MakePosixError(kFileErrorOpen, 2251, path.c_str(), nullptr,
                                             COMMON_ERROR_SITE(kPosixSource, "Open", 679));
    path = "changed";  // the record keeps its own copy
    const Common::ErrorInfo* head = one.GetHead();
    EXPECT_TRUE(ErrorIs(one, {kFileErrorNotFound, 2247, kPosixSource, "Open", 679}));
    EXPECT_STREQ(head->ops->GetParameterNames(head), "path,$module");
    EXPECT_STREQ(head->ops->GetNarrowParameter(head, "path"), "/a/b");
    EXPECT_STREQ(head->ops->GetNarrowParameter(head, "$module"), Common::kModuleName);
    // The numbered names exist when two paths are given, so asking for path1 here yields null.
    EXPECT_EQ(head->ops->GetNarrowParameter(head, "path1"), nullptr);
    EXPECT_EQ(PosixCause(one), ENOENT);

    // EXDEV has no more exact code in this mapping, so the rename code and message are kept.
    errno = EXDEV;
    const Common::Error two = MakePosixError(kFileErrorRename, 2263, "/a", "/b",
                                             COMMON_ERROR_SITE(kPosixSource, "Rename", 931));
    head = two.GetHead();
    EXPECT_TRUE(ErrorIs(two, {kFileErrorRename, 2263, kPosixSource, "Rename", 931}));
    EXPECT_STREQ(head->ops->GetParameterNames(head), "path1,path2,$module");
    EXPECT_STREQ(head->ops->GetNarrowParameter(head, "path1"), "/a");
    EXPECT_STREQ(head->ops->GetNarrowParameter(head, "path2"), "/b");
    EXPECT_EQ(head->ops->GetNarrowParameter(head, "path"), nullptr);
    EXPECT_EQ(PosixCause(two), EXDEV);

    const Common::Error plain =
        MakePathError(kFileErrorRead, 2257, "/x", nullptr, COMMON_ERROR_SITE(kPosixSource, "T", 1));
    EXPECT_STREQ(plain.GetHead()->ops->GetNarrowParameter(plain.GetHead(), "path"), "/x");
    // -1 means that no errno is attached, unlike the attached 0 of the table's last row.
    EXPECT_EQ(PosixCause(plain), -1);
}

}  // namespace

// The final metadata steps of a restore over a directory whose file system refuses some of them.
#include "core/file/restore_processor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "core/file/unix/posix_dir.h"
#include "tests/support/backup_streams.h"
#include "tests/support/error_expect.h"
#include "tests/support/stub_dir.h"

namespace {

using test_support::ErrorIs;
using test_support::Le32;
using test_support::Le64;
using test_support::MemoryRestoreSource;
using test_support::ScriptedCallback;
using test_support::UnixRecord;

constexpr char kFake[] = "restore_processor_test";

// Refuses the times, and the owner when asked to; records the owner and permissions it is
// given. A Linux file system refuses a time only where it refuses owner and permissions too,
// so this case needs a stand-in.
class RefusingDir : public test_support::StubRioDir {
public:
    uint32_t IOCTL(IoctlRequest* request) override {
        if (request->code == kIoctlSetEntryTimes && refuse_times)
            error = MakeFileError(kFileErrorWrite, COMMON_ERROR_SITE(kFake, "IOCTL", 1));
        return 0;
    }
    void SetUnixOwner(const char16_t*, uint32_t uid, uint32_t) override {
        owners.push_back(uid);
        if (refuse_owner)
            error =
                MakeFileError(kFileErrorAccessDenied, COMMON_ERROR_SITE(kFake, "SetUnixOwner", 2));
    }
    void SetUnixPermissions(const char16_t*, uint32_t mode) override { modes.push_back(mode); }

    bool refuse_times = false;
    bool refuse_owner = false;
    std::vector<uint32_t> owners;
    std::vector<uint32_t> modes;
};

TEST(RestoreMetadata, AFailedStepDoesNotSkipTheOthers) {
    struct Case {
        const char* what;
        bool refuse_times;
        bool refuse_owner;
        uint32_t mode;       // the permissions applied
        const char* failed;  // the site function of the step asked about
    };
    const Case cases[] = {
        {"times refused", true, false, S_IFDIR | 04750, "IOCTL"},
        // The set-user-id bit belongs to the owner that could not be set.
        {"owner refused", false, true, S_IFDIR | 0750, "SetUnixOwner"},
        // The first failure is the one asked about.
        {"both refused", true, true, S_IFDIR | 0750, "IOCTL"},
    };
    for (const Case& c : cases) {
        for (const int answer : {2, 0}) {
            SCOPED_TRACE(std::string(c.what) + ", answer " + std::to_string(answer));
            RefusingDir dir;
            dir.refuse_times = c.refuse_times;
            dir.refuse_owner = c.refuse_owner;
            MemoryRestoreSource source(
                {{kStreamAttributes, Le32(kDosAttributeDirectory)},
                 {kStreamTimes, Le64(1234567890123) + Le64(0)},
                 {kStreamUnixEntry, UnixRecord(kEntryDirectory, 7, 8, S_IFDIR | 04750)}});
            ScriptedCallback callback;
            callback.answer = answer;
            BackupRequest request{};
            request.source = &source;
            request.callback = &callback;
            RestoreHelpers::CommonRestoreChunkProcessor processor(dir, u"item");
            const Common::Error result = processor.DoRestore(request);

            EXPECT_EQ(dir.owners, std::vector<uint32_t>{7});
            EXPECT_EQ(dir.modes, std::vector<uint32_t>{c.mode});
            ASSERT_EQ(callback.asked_errors.size(), 1u);
            EXPECT_TRUE(ErrorIs(
                callback.asked_errors[0],
                {kFileErrorSecurity, 2265, "core/file/backup", "Ask4SecurityWriting", 918}));
            const Common::ErrorInfo* cause = callback.asked_errors[0].GetHead()->next;
            ASSERT_NE(cause, nullptr);
            EXPECT_STREQ(cause->function, c.failed);
            // Answer 2 accepts the item as it is; 0 fails with the step asked about.
            EXPECT_EQ(result.Failed(), answer != 2);
            if (answer != 2) {
                EXPECT_STREQ(result.GetHead()->function, c.failed);
            }
        }
    }
}

}  // namespace

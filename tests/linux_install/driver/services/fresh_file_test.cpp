#include "linux_install/driver/services/fresh_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "core/include/file/file.h"
#include "tests/support/memory_zip.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::TempDir;

// Another user's process that plants a link to `target` under `path` whenever the name is free,
// as fast as it can: it wins the moments between a removal of the name and its next creation.
class EntryPlanter {
public:
    EntryPlanter(const std::string& path, const std::string& target) {
        pid_ = fork();
        if (pid_ == 0) {
            for (;;) symlink(target.c_str(), path.c_str());
        }
    }
    ~EntryPlanter() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    EntryPlanter(const EntryPlanter&) = delete;
    EntryPlanter& operator=(const EntryPlanter&) = delete;

private:
    pid_t pid_ = -1;
};

// Each copy either is a new file of its own under the name or is refused because an entry stood
// there when the file was to be made; the planted link is never written through.
TEST(FreshFileTest, AnEntryPlantedAfterTheRemovalIsRefused) {
    TempDir dir;
    const std::string victim = dir.WriteFile("victim", "precious");
    const std::string shared = dir.Join("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    const std::string name = shared + "/copy";
    {
        EntryPlanter planter(name, victim);
        for (int i = 0; i < 400; ++i) {
            const std::unique_ptr<ri_file> source(test_support::MemoryFileWith("fresh"));
            Common::Error error;
            const FreshFileResult result = CopyToFreshFile(*source, shared, "copy", error);
            struct stat status;
            ASSERT_EQ(lstat(name.c_str(), &status), 0);
            if (result == FreshFileResult::kCopied) {
                ASSERT_TRUE(S_ISREG(status.st_mode));
                ASSERT_EQ(status.st_nlink, 1u);
                ASSERT_EQ(test_support::ReadFileOrDie(name), "fresh");
            } else {
                ASSERT_EQ(result, FreshFileResult::kCreateFailed);
                ASSERT_TRUE(error.Failed());
                ASSERT_TRUE(S_ISLNK(status.st_mode));
            }
        }
    }
    EXPECT_EQ(test_support::ReadFileOrDie(victim), "precious");
}

}  // namespace

#include "enterprise/common/file_utils/os_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "core/common/messages.h"
#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir.h"
#include "tests/support/error_expect.h"
#include "tests/support/temp_dir.h"

namespace Common {
namespace {

std::u16string Wide(const std::string& text) { return FileNameFromSystem(text.c_str()); }

Error StatError(const std::u16string& path) {
    try {
        StatFile(path);
    } catch (const Error& error) {
        return error;
    }
    return Error();
}

TEST(StatFileTest, SplitsAnAbsolutePathIntoDirectoryAndName) {
    test_support::TempDir temp;
    temp.WriteFile("tool", "x");
    const StatFileResult result = StatFile(Wide(temp.Join("tool")));
    EXPECT_EQ(result.DirPath, Wide(temp.path() + "/"));
    EXPECT_EQ(result.Name, u"tool");
    EXPECT_EQ(result.FullPath, Wide(temp.Join("tool")));
}

TEST(StatFileTest, ABareNameIsLookedUpInTheCurrentDirectory) {
    // The current directory of the directory objects is the one the process started in.
    const std::u16string cwd = std::unique_ptr<rio_dir>(OpenCurrentDir())->GetPath();
    const std::string name = "veltran-stat-file-" + std::to_string(getpid());
    const std::string path = FileNameToSystem(cwd.c_str()) + name;
    const int created = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(created, 0);
    close(created);
    const StatFileResult result = StatFile(Wide(name));
    unlink(path.c_str());
    EXPECT_EQ(result.DirPath, cwd);
    EXPECT_EQ(result.Name, Wide(name));
    EXPECT_EQ(result.FullPath, cwd + Wide(name));
}

TEST(StatFileTest, ASymbolicLinkIsCheckedItselfEvenWhenItsTargetIsMissing) {
    test_support::TempDir temp;
    ASSERT_EQ(symlink(temp.Join("nowhere").c_str(), temp.Join("link").c_str()), 0);
    EXPECT_EQ(StatFile(Wide(temp.Join("link"))).Name, u"link");
}

TEST(StatFileTest, AMissingEntryOrDirectoryGivesOneErrorNamingThePath) {
    test_support::TempDir temp;
    for (const std::string& path : {temp.Join("missing"), temp.Join("no-dir/tool")}) {
        SCOPED_TRACE(path);
        const Error error = StatError(Wide(path));
        EXPECT_TRUE(test_support::ErrorIs(
            error, {kStatFileError, 2293, "enterprise/common/file_utils/source/os_path", "StatFile",
                    209}));
        EXPECT_EQ(error.GetText(), u"Cannot stat file.");
        const ErrorInfo* head = error.GetHead();
        EXPECT_EQ(std::u16string(head->ops->GetWideParameter(head, "path")), Wide(path));
        EXPECT_STREQ(head->ops->GetParameterNames(head), "path,$module");
        ASSERT_NE(head->next, nullptr);
        EXPECT_EQ(head->next->code, 0x40011u) << "the directory layer's error is the cause";
    }
}

}  // namespace
}  // namespace Common

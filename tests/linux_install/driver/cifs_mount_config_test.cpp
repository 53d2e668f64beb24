// The line that makes the agent mount shares through cifs: added once, whatever the file held.
#include "linux_install/driver/cifs_mount_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using test_support::ReadFileOrDie;

// The search is for the text together with its line feed, anywhere in the file. A commented line
// that ends in it therefore counts as present, while the same text at the end of the file without
// a line feed does not, and the line is added a second time.
TEST(CifsMountConfigTest, TheLineIsAddedOnce) {
    struct Case {
        const char* name;
        // Keeps a missing file apart from an empty one; both end up with just the line.
        std::optional<std::string> before;  // none: the file does not exist yet
        std::string after;
    };
    const Case kCases[] = {
        {"no file", std::nullopt, "export NOSMBFS=1\n"},
        {"an empty file", std::string(""), "export NOSMBFS=1\n"},
        {"other settings", std::string("export A=1\n"), "export A=1\nexport NOSMBFS=1\n"},
        {"a last line without its line feed", std::string("export A=1"),
         "export A=1\nexport NOSMBFS=1\n"},
        {"the line is there", std::string("export A=1\nexport NOSMBFS=1\nexport B=2\n"),
         "export A=1\nexport NOSMBFS=1\nexport B=2\n"},
        {"the line ends a longer one", std::string("# export NOSMBFS=1\n"), "# export NOSMBFS=1\n"},
        {"the text without its line feed is not the line", std::string("export NOSMBFS=1"),
         "export NOSMBFS=1\nexport NOSMBFS=1\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps the file of one case from being found by the next.
        test_support::TempDir dir;
        const std::string path = dir.Join("config");
        if (c.before) dir.WriteFile("config", *c.before);
        AddNoSmbfsLine(path);
        EXPECT_EQ(ReadFileOrDie(path), c.after);
        // A second run finds the line and changes nothing.
        AddNoSmbfsLine(path);
        // This holds for the unterminated case too: the first run wrote a complete line, which the
        // second one finds.
        EXPECT_EQ(ReadFileOrDie(path), c.after);
    }
}

// Only the file is created when needed, never the folder above it: stat must still fail after the
// call.
TEST(CifsMountConfigTest, AFolderThatIsMissingIsLeftAlone) {
    test_support::TempDir dir;
    AddNoSmbfsLine(dir.Join("system_libs/config"));
    struct stat st;
    EXPECT_NE(stat(dir.Join("system_libs").c_str(), &st), 0);
}

}  // namespace

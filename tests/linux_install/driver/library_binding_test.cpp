// The binding of popt, newt and slang on Debian's real libraries, each case in a fresh process
// (binding_helper). The copies that the archive would carry are copies of Debian's libraries;
// names that do not exist stand for a machine without the library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "linux_install/driver/bound_symbols.h"
#include "tests/linux_install/driver/system_library.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"

namespace {

using test_support::RunResult;
using test_support::SystemLibrary;
using test_support::TempDir;

// Opening the target truncates it, so a damaged copy is replaced whole. If the source is a link to
// a versioned file, opening it follows the link, and the copy is a plain file.
void CopyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A folder with the archive's copies of Debian's libpopt, libnewt and libslang.
class BindingTest : public testing::Test {
protected:
    void SetUp() override { MakeCopies(); }

    // The helper removes copies that it is given, so this runs before each test and again for each
    // row of a table. A library missing from the system already fails the test here.
    void MakeCopies() {
        for (const auto& [soname, copy] :
             {std::pair<const char*, std::string>{"libpopt.so.0", popt_},
              {"libnewt.so.0.52", newt_},
              {"libslang.so.2", slang_}}) {
            const std::string system = SystemLibrary(soname);
            ASSERT_FALSE(system.empty()) << soname << " is not installed (scripts/deps.txt)";
            CopyFile(system, copy);
        }
    }

    // A library once loaded could settle the next search in the same process, so each list of
    // commands gets a helper process of its own.
    RunResult Run(const std::vector<std::string>& commands) const {
        return test_support::RunProgram(test_support::HelperPath("binding_helper"), commands);
    }

    // The "loaded" line of the helper as "system:<library>" or "copy:<library>" in load order.
    std::string Loaded(const std::string& out) const {
        for (const std::string& line : test_support::SplitLines(out)) {
            if (line.compare(0, 6, "loaded") != 0) continue;
            std::istringstream paths(line.substr(6));
            std::string text;
            for (std::string path; paths >> path;) {
                // The name is cut after the last slash and then at the first dot:
                // /usr/lib/libnewt.so.0.52 becomes libnewt. The slash added to the folder's path
                // below keeps a folder whose name merely starts the same from counting as a copy.
                const std::string base = path.substr(path.rfind('/') + 1);
                const std::string library = base.substr(0, base.find('.'));
                const bool copy = path.compare(0, dir_.path().size() + 1, dir_.path() + "/") == 0;
                text +=
                    (text.empty() ? "" : " ") + std::string(copy ? "copy:" : "system:") + library;
            }
            return text;
        }
        return "no loaded line in: " + out;
    }

    // The copies that are still there.
    std::string CopiesLeft() const {
        std::string left;
        for (const std::string* copy : {&popt_, &newt_, &slang_}) {
            if (Exists(*copy))
                left += (left.empty() ? "" : " ") + copy->substr(dir_.path().size() + 1);
        }
        return left;
    }

    // This has to stay above the paths: members are initialised in the order of their declaration,
    // and the paths are made from it.
    TempDir dir_;
    const std::string popt_ = dir_.Join("libpopt.so");
    const std::string newt_ = dir_.Join("libnewt.so");
    const std::string slang_ = dir_.Join("libslang.so");
};

TEST_F(BindingTest, SystemLibrariesFirstThenTheCopies) {
    const std::string copies = "newt:" + newt_ + "," + slang_;
    struct Case {
        const char* name;
        std::vector<std::string> commands;
        const char* loaded;
        const char* copies_left;
    };
    // Outside keep mode a copy named in a command is gone afterwards, even when the system's
    // library was loaded instead, as in the first row. There libpopt.so stays because no command
    // named it. The order in the loaded text counts too: with -s, slang stands before newt, which
    // needs it.
    const Case kCases[] = {
        {"system newt and slang",
         {copies, "loaded"},
         "system:libnewt system:libslang",
         "libpopt.so"},
        {"no system newt: the newt copy over the system's slang",
         {"newt-names:libnewt-absent.so", copies, "loaded"},
         "copy:libnewt system:libslang",
         "libpopt.so"},
        {"-s: popt from the system, newt and slang from the copies",
         {"popt:" + popt_, "parse:-s", copies, "loaded"},
         "system:libpopt copy:libslang copy:libnewt",
         ""},
        {"no system popt",
         {"popt-names:libpopt-absent.so", "popt:" + popt_, "loaded"},
         "copy:libpopt",
         "libnewt.so libslang.so"},
        {"keep mode: the copies stay",
         {"keep", "popt-names:libpopt-absent.so", "newt-names:libnewt-absent.so", "popt:" + popt_,
          copies, "loaded"},
         "copy:libpopt copy:libnewt system:libslang",
         "libpopt.so libnewt.so libslang.so"},
        {"keep mode with the system's libraries",
         {"keep", "popt:" + popt_, copies, "loaded"},
         "system:libpopt system:libnewt system:libslang",
         "libpopt.so libnewt.so libslang.so"},
    };
    for (const Case& c : kCases) {
        MakeCopies();
        const RunResult result = Run(c.commands);
        EXPECT_EQ(result.exit_code, 0) << c.name << ": " << result.out << result.err;
        EXPECT_EQ(Loaded(result.out), c.loaded) << c.name;
        EXPECT_EQ(CopiesLeft(), c.copies_left) << c.name;
    }
}

TEST_F(BindingTest, WithoutSystemNewtAndSlangTheSlangCopyComesFirst) {
    if (geteuid() != 0) GTEST_SKIP() << "hiding the system's slang needs root (a mount namespace)";
    // Newt cannot load without slang. With the system's slang hidden, the copy of slang has to be
    // in the process before the copy of newt is opened.
    const RunResult result =
        Run({"hide:" + SystemLibrary("libslang.so.2"), "newt-names:libnewt-absent.so",
             "newt:" + newt_ + "," + slang_, "loaded"});
    // Exit code 77 counts as a skip, not a failure, and the helper's output gives the reason.
    if (result.exit_code == 77) GTEST_SKIP() << result.out;
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_EQ(Loaded(result.out), "copy:libslang copy:libnewt");
    EXPECT_EQ(CopiesLeft(), "libpopt.so");
}

TEST_F(BindingTest, ACorruptPoptCopyEndsTheRunBeforeAnyOption) {
    std::ofstream(popt_) << "not a library\n";
    // The test gets the reason from the loader itself, on the same path, so the expected text does
    // not depend on the loader's wording. dlerror has to be read before another dl call replaces
    // the message.
    void* handle = dlopen(popt_.c_str(), RTLD_LAZY);
    ASSERT_EQ(handle, nullptr);
    const std::string reason = dlerror();
    const RunResult result =
        Run({"popt-names:libpopt-absent.so", "popt:" + popt_, "parse:--bogus"});
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(result.err, reason + "\n");
    EXPECT_EQ(result.out, "");
}

TEST_F(BindingTest, AFunctionTheLoadedNewtLacksEndsTheRunAtItsFirstCall) {
    // This newt loads without newtCls and the run goes on. The missing function ends it at the
    // call, after "calling newtCls" has been printed.
    const RunResult result =
        Run({"newt-names:" + test_support::HelperPath("libnewt_without_cls.so"),
             "newt:" + newt_ + "," + slang_, "call:newtCls"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "calling newtCls\n");
    EXPECT_EQ(result.err, "Symbol not found: newtCls\n");
}

// newt calls its own functions through its symbol table: a program that exported the forwarders
// would catch those calls.
TEST(BoundFunctionsTest, NoProgramExportsOrImportsThem) {
    const std::set<std::string> names(std::begin(Binding::kBoundSymbolNames),
                                      std::end(Binding::kBoundSymbolNames));
    // The set counts distinct names, so a name listed twice does not raise the number. It has to
    // be adjusted when a bound function is added or removed.
    ASSERT_EQ(names.size(), 70u);
    char self[PATH_MAX];
    // readlink does not end the text with a zero, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    const std::vector<std::string> programs = {
        std::string(self, static_cast<size_t>(length)), test_support::HelperPath("binding_helper"),
        test_support::HelperPath("options_helper"), test_support::HelperPath("screens_helper")};
    test_support::RunOptions options;
    options.search_path = true;
    for (const std::string& program : programs) {
        // nm -D lists defined and undefined dynamic symbols alike, so one pass covers exports and
        // imports. The name follows the last blank: "U newtCls" gives newtCls.
        const RunResult symbols = test_support::RunProgram("nm", {"-D", program}, options);
        ASSERT_EQ(symbols.exit_code, 0) << program << ": " << symbols.err;
        for (const std::string& line : test_support::SplitLines(symbols.out)) {
            const std::string symbol = line.substr(line.rfind(' ') + 1);
            EXPECT_EQ(names.count(symbol), 0u) << program << ": " << line;
        }
        // objdump -p prints the libraries that a program needs at its start. The names are
        // searched without a version, so another version is caught too.
        const RunResult headers = test_support::RunProgram("objdump", {"-p", program}, options);
        for (const char* library : {"libpopt", "libnewt", "libslang"})
            EXPECT_EQ(headers.out.find(library), std::string::npos)
                << program << " needs " << library;
    }
}

}  // namespace

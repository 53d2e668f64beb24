// Copies of the resource archive's members, each case in a fresh process (extraction_helper)
// with the archive as a ".dat" beside it: what a process has loaded stays loaded, and its
// private directory below the home directory lives as long as the copies in it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/process_runner.h"
#include "tests/support/program_copy.h"
#include "tests/support/sample_resources.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"
#include "tests/support/throwaway_root.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::BuildZip;
using test_support::RunResult;
using test_support::TempDir;
using test_support::ZipMember;

// The random part of the private directory's name, made comparable.
std::string Normalized(const std::string& text) {
    static const std::regex kPrivate("/\\.mvsetup-[A-Za-z0-9]{6}");
    return std::regex_replace(text, kPrivate, "/.mvsetup-*");
}

// The search starts again from the beginning after each replacement, so `to` must not contain
// `from` and `from` must not be empty, or the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    return text;
}

// A stream that failed to open also refuses the output, so a missing folder gives false here
// instead of an exception.
bool WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    return static_cast<bool>(out << content);
}

// The helper as "mvsetup" in `dir`, with `archive` as "mvsetup.dat" beside it.
std::string Program(const TempDir& dir, const std::string& archive) {
    // The copy's name and the archive's share the stem "mvsetup": the archive belongs to the
    // program by that name, so the two have to change together.
    const std::string program = test_support::CopyProgram(dir, "extraction_helper", "mvsetup");
    dir.WriteFile("mvsetup.dat", archive);
    return program;
}

// The directory is a string macro that the build defines; the libraries read from it are the
// tests' own, not the system's.
std::string Library(const std::string& name) {
    return test_support::ReadFileOrDie(std::string(VELTRAN_TEST_HELPER_DIR) + "/" + name);
}

// A member whose data do not match their CRC, so that its copy fails half way.
std::string WithBrokenMember(std::vector<ZipMember> members, const std::string& name) {
    // One repeated letter makes a run that is easy to find again in the finished zip, and 300000
    // bytes leave room for damage well behind the start.
    const std::string data(300000, 'b');
    // The data must lie in the zip uncompressed, since the search below looks for the plain bytes.
    members.emplace_back(name, data, 0);
    std::string zip = BuildZip(members);
    // The byte changes after BuildZip has run, so the archive still carries the checksum of the
    // undamaged data. At offset 200000 of 300000, two thirds of the member are still good.
    zip[zip.find(data) + 200000] = 'X';
    return zip;
}

TEST(ExtractResourceTest, CopiesLandWhereTheirTargetSaysWithTheirModes) {
    // These two are real libraries because some cases load or bind them. The other members are
    // just copied, so a few letters do for them.
    const std::string libgcc = test_support::SampleResourceMember("libgcc_s.so.1");
    const std::string popt = test_support::SampleResourceMember("libpopt.so");
    const std::string archive = WithBrokenMember({{"libgcc_s.so.1", libgcc},
                                                  {"libpopt.so", popt},
                                                  {"gpg_public_key.txt", "KEY"},
                                                  {"rpmrc", "RC"},
                                                  {"data.bin", "DATA"}},
                                                 "broken.so");
    struct Case {
        const char* name;
        std::vector<std::string> commands;  // <T> stands for the target folder
        std::string out;                    // <H> for the home directory, <T> the target folder
        std::vector<std::string> home;      // what the home directory holds afterwards
        std::string log;                    // how the log begins, or "" for an empty log
    };
    // An "extract" command takes the member, the target and "load", separated by commas; an empty
    // target means the private directory. The answer is the copy's path with its mode, or "gone"
    // when the file no longer exists after loading. The library and the key get 644, while "rpmrc"
    // and "data.bin" get 755. Where a copy stays in the private directory, that directory stays in
    // the home directory too.
    const Case cases[] = {
        {"a loaded library goes at once",
         {"extract:libgcc_s.so.1,,load"},
         "<H>/.mvsetup-*/libgcc_s.so.1 gone\n",
         {},
         ""},
        {"a library without loading stays",
         {"extract:libpopt.so"},
         "<H>/.mvsetup-*/libpopt.so 644\n",
         {".mvsetup-*"},
         ""},
        {"until its loader takes it",
         {"install-so:libpopt.so", "bind-popt"},
         "<H>/.mvsetup-*/libpopt.so\nbound popt\n",
         {},
         ""},
        {"the key at an absolute path",
         {"extract:gpg_public_key.txt,<T>/RPM-GPG-KEY"},
         "<T>/RPM-GPG-KEY 644\n",
         {},
         ""},
        {"other names",
         {"extract:rpmrc,<T>/rpmrc", "extract:data.bin"},
         "<T>/rpmrc 755\n<H>/.mvsetup-*/data.bin 755\n",
         {".mvsetup-*"},
         ""},
        {"a folder that is not there",
         {"extract:libpopt.so,<T>/missing/libpopt.so"},
         "failed\n",
         {},
         "Cannot create <T>/missing/libpopt.so: No such file or directory"},
        {"a copy that fails half way",
         {"extract:broken.so,,load"},
         "failed\n",
         {},
         "Cannot copy broken.so to <H>/.mvsetup-*/broken.so: "},
        {"a half copy is never left",
         {"extract:broken.so,<T>/broken.so"},
         "failed\n",
         {},
         "Cannot copy broken.so to <T>/broken.so: "},
    };
    // New folders for every case keep one case's leftovers out of the next one's listing.
    for (const Case& c : cases) {
        TempDir dir;
        TempDir home;
        TempDir target;
        std::vector<std::string> commands;
        for (const std::string& command : c.commands)
            commands.push_back(Replaced(command, "<T>", target.path()));
        test_support::RunOptions options;
        options.set_env["HOME"] = home.path();
        const RunResult result = test_support::RunProgram(Program(dir, archive), commands, options);
        // The cases whose copy fails expect 0 as well: a failed copy is an answer, "failed", and
        // does not end the process.
        EXPECT_EQ(result.exit_code, 0) << c.name << "\n" << result.err;
        // The expected texts get this round's real paths, while the actual ones lose their random
        // part through Normalized, so both sides meet in the same form.
        const auto expected = [&](const std::string& text) {
            return Replaced(Replaced(text, "<H>", home.path()), "<T>", target.path());
        };
        EXPECT_EQ(Normalized(result.out), expected(c.out)) << c.name;
        std::vector<std::string> listing;
        // ListDirectory gives bare names, but the pattern in Normalized wants a slash:
        // ".mvsetup-Ab12Cd" goes in as "/.mvsetup-Ab12Cd", comes back as "/.mvsetup-*" and loses
        // the slash again.
        for (const std::string& name : test_support::ListDirectory(home.path()))
            listing.push_back(Normalized("/" + name).substr(1));
        EXPECT_EQ(listing, c.home) << c.name;
        const std::vector<std::string> log = test_support::LogMessages(Normalized(result.err));
        if (c.log.empty()) {
            EXPECT_TRUE(log.empty()) << c.name << "\n" << result.err;
        } else {
            // The first line; an error's text may take more.
            ASSERT_FALSE(log.empty()) << c.name;
            // Just the beginning is compared, so the reason that follows "Cannot copy ... to ...:
            // " is left open.
            EXPECT_EQ(log[0].compare(0, expected(c.log).size(), expected(c.log)), 0)
                << c.name << "\n"
                << log[0];
        }
        if (c.out.find("<T>/broken.so") != std::string::npos) {
            EXPECT_TRUE(test_support::ListDirectory(target.path()).empty()) << c.name;
        }
    }
}

TEST(ExtractResourceTest, TheCopiesAreTheArchiveMembers) {
    TempDir dir;
    TempDir home;
    test_support::RunOptions options;
    options.set_env["HOME"] = home.path();
    const RunResult result = test_support::RunProgram(
        Program(dir, test_support::SampleResourceArchive()),
        {"install-so:libnewt.so", "install-so:libslang.so", "extract:gpg_public_key.txt"}, options);
    const std::vector<std::string> lines = test_support::SplitLines(result.out);
    // One line per command; the checks below index all three, so a shorter output has to stop the
    // test here.
    ASSERT_EQ(lines.size(), 3u) << result.out << result.err;
    // The process has ended by now, but nothing loaded these copies, so they are still there to be
    // read.
    EXPECT_EQ(test_support::ReadFileOrDie(lines[0]),
              test_support::SampleResourceMember("libnewt.so"));
    EXPECT_EQ(test_support::ReadFileOrDie(lines[1]),
              test_support::SampleResourceMember("libslang.so"));
    // "install-so" prints the bare path, whereas "extract" adds a space and the mode, which is cut
    // off at the last space.
    const std::string key = lines[2].substr(0, lines[2].rfind(' '));
    EXPECT_EQ(test_support::ReadFileOrDie(key),
              test_support::SampleResourceMember("gpg_public_key.txt"));
    // All three in one private directory, of root's alone.
    const std::string folder = lines[0].substr(0, lines[0].rfind('/'));
    EXPECT_EQ(lines[1].substr(0, lines[1].rfind('/')), folder);
    struct stat status;
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    // The mask drops the file type and keeps the set-id and sticky bits, so one of those set by
    // mistake would fail the check too.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(status.st_uid, geteuid());
}

// A run whose home directory cannot be written still starts (--version works): the copies that
// failed are logged, nothing is loaded in their place, and only a loader that needs one of them
// ends the run.
TEST(ExtractResourceTest, AHomeThatCannotBeWrittenIsLoggedAndTheRunGoesOn) {
    TempDir dir;
    TempDir parent;
    // A regular file in the place of the home directory makes creation below it fail even for
    // root, whom permission bits would not stop.
    const std::string home = parent.WriteFile("home", "a file, not a folder");
    test_support::RunOptions options;
    options.set_env["HOME"] = home;
    const RunResult result = test_support::RunProgram(
        Program(dir, test_support::SampleResourceArchive()),
        {"preload", "install-so:libpopt.so", "probe:libssp.so.0"}, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "preloaded\nfailed\nlibssp.so.0 is not loaded\n");
    const std::vector<std::string> log = test_support::LogMessages(result.err);
    // Three messages come from "preload", one for each library named below, and the fourth from
    // "install-so:libpopt.so".
    ASSERT_EQ(log.size(), 4u) << result.err;
    for (const char* name : {"libgcc_s.so.1", "libstdc++.so.6.0.24", "libssp.so.0"})
        EXPECT_NE(result.err.find("Cannot create " + home + "/" + name + ": Not a directory"),
                  std::string::npos)
            << name << "\n"
            << result.err;
    // A copy that is not there cannot stand in for popt.
    const RunResult bound =
        test_support::RunProgram(Program(dir, test_support::SampleResourceArchive()),
                                 {"install-so:libpopt.so", "bind-popt"}, options);
    // "install-so" alone has just printed "failed" and gone on; it is "bind-popt" that ends this
    // run with 255.
    EXPECT_EQ(bound.exit_code, 255);
    EXPECT_EQ(bound.out, "failed\n");
    EXPECT_NE(bound.err.find("the library's copy could not be written\n"), std::string::npos)
        << bound.err;
}

TEST(ExtractResourceTest, TheRunTimeLibrariesOfTheArchiveLoad) {
    TempDir dir;
    TempDir home;
    test_support::RunOptions options;
    options.set_env["HOME"] = home.path();
    const RunResult result =
        test_support::RunProgram(Program(dir, test_support::SampleResourceArchive()),
                                 {"preload", "probe:libssp.so.0"}, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The small libssp answers no probe: it is loaded, and it is the only one of that name.
    EXPECT_EQ(result.out, "preloaded\nlibssp.so.0 answers nothing\n");
    EXPECT_TRUE(test_support::LogMessages(result.err).empty()) << result.err;
    // A loaded copy is removed at once, and the private directory goes with the last of them.
    EXPECT_TRUE(test_support::ListDirectory(home.path()).empty());
}

TEST(ExtractResourceTest, AMemberTheArchiveLacksEndsTheProcess) {
    TempDir dir;
    TempDir home;
    test_support::RunOptions options;
    options.set_env["HOME"] = home.path();
    const RunResult result = test_support::RunProgram(Program(dir, BuildZip({{"other.so", "x"}})),
                                                      {"extract:missing.so,,load"}, options);
    EXPECT_EQ(result.exit_code, 255);
    // Nothing is printed, not even "failed": the process ends inside the command, unlike a copy
    // that cannot be written.
    EXPECT_EQ(result.out, "");
    // A source path and a line number follow this text, so the test compares the start and the end
    // of the report and leaves the middle open.
    const std::string report = "Assertion failed: resource.get(), file ";
    ASSERT_EQ(result.err.compare(0, report.size(), report), 0) << result.err;
    const std::string tail = "\nFailed to open file 'ZipData': missing.so\nmissing.so\n";
    // Without this check the subtraction below would wrap around for a short report, and substr
    // would throw.
    ASSERT_GE(result.err.size(), tail.size());
    EXPECT_EQ(result.err.substr(result.err.size() - tail.size()), tail) << result.err;
    EXPECT_TRUE(test_support::ListDirectory(home.path()).empty());
}

// Root writes and loads the copies in a home directory that another user may own (sudo keeps
// HOME), or in "/var/tmp" when HOME is unset. Whatever stands under the names the installer
// uses there is never followed, written or loaded, and nothing of the installer's stays.
TEST(ExtractResourceTest, EntriesPlantedInTheHomeDirectoryAreNeverUsed) {
    // The body changes owners and plants files in "/home" and "/var/tmp", so it needs root and
    // must not touch the machine's own directories.
    SKIP_WITHOUT_THROWAWAY_ROOT();
    const char* const kNames[] = {"libgcc_s.so.1", "libstdc++.so.6.0.24", "libssp.so.0",
                                  "libpopt.so",    "libnewt.so",          "libslang.so"};
    // Both libraries answer the same question, one for the archive and one for the planted file,
    // so the probes at the end tell which of them was loaded.
    const std::string probe = Library("libprobe_archive.so");
    const std::string planted_library = Library("libprobe_victim.so");
    std::vector<ZipMember> members;
    // All six members hold the same library, so whichever of them is loaded gives the archive's
    // answer.
    for (const char* name : kNames) members.emplace_back(name, probe);
    TempDir dir;
    const std::string program = Program(dir, BuildZip(members));
    enum Kind { kLink, kDanglingLink, kHardLink, kStaleFile };
    // Writing through a link would change the victim, through a dangling link it would create the
    // ".absent" file, and through a hard link it would change the victim's own data. The last
    // return serves kStaleFile.
    const auto plant = [](Kind kind, const std::string& path, const std::string& victim) {
        if (kind == kLink) return symlink(victim.c_str(), path.c_str()) == 0;
        if (kind == kDanglingLink) return symlink((victim + ".absent").c_str(), path.c_str()) == 0;
        if (kind == kHardLink) return link(victim.c_str(), path.c_str()) == 0;
        return WriteFile(path, "stale");
    };
    test_support::ThrowawayRoot root;
    // A failed ASSERT inside returns from this lambda, not from the test's own function.
    root.Run([&] {
        // The cast gives both list elements the type const char*; with a bare nullptr the list's
        // type could not be deduced.
        for (const char* home : {"/home/planted", static_cast<const char*>(nullptr)}) {
            const std::string folder = home != nullptr ? home : "/var/tmp";
            test_support::RunOptions options;
            if (home != nullptr) {
                ASSERT_EQ(mkdir(home, 0755), 0);
                ASSERT_EQ(chown(home, 1000, 1000), 0);
                options.set_env["HOME"] = home;
            } else {
                // The variable is removed explicitly, since the test's own environment may have
                // one to pass on.
                options.unset_env.push_back("HOME");
            }
            // The victim lies beside the folder, not in it: "/home/victim.so" for "/home/planted"
            // and "/var/victim.so" for "/var/tmp".
            const std::string victim = folder.substr(0, folder.rfind('/')) + "/victim.so";
            ASSERT_TRUE(WriteFile(victim, planted_library));
            for (const Kind kind : {kLink, kDanglingLink, kHardLink, kStaleFile}) {
                for (const char* name : kNames)
                    ASSERT_TRUE(plant(kind, folder + "/" + name, victim)) << name;
                const RunResult result = test_support::RunProgram(
                    program,
                    {"preload", "install-so:libpopt.so", "install-so:libslang.so",
                     "install-so:libnewt.so", "bind-popt", "bind-newt", "probe:libprobe_archive.so",
                     "probe:libprobe_victim.so"},
                    options);
                EXPECT_EQ(result.exit_code, 0) << result.err;
                EXPECT_EQ(Normalized(result.out),
                          "preloaded\n" + folder + "/.mvsetup-*/libpopt.so\n" + folder +
                              "/.mvsetup-*/libslang.so\n" + folder +
                              "/.mvsetup-*/libnewt.so\nbound popt\nbound newt\n"
                              "libprobe_archive.so answers archive\n"
                              "libprobe_victim.so is not loaded\n")
                    << folder << " " << kind;
                EXPECT_TRUE(test_support::LogMessages(result.err).empty()) << result.err;
                // The planted names are still there, so the folder is not empty; just the private
                // directories must be gone.
                for (const std::string& name : test_support::ListDirectory(folder))
                    EXPECT_EQ(name.find(".mvsetup-"), std::string::npos) << folder << "/" << name;
                // Unchanged bytes show that no copy was written through a symbolic or a hard link.
                EXPECT_EQ(test_support::ReadFileOrDie(victim), planted_library);
                for (const char* name : kNames) {
                    const std::string path = folder + "/" + name;
                    struct stat status;
                    // lstat looks at the entry itself; stat would follow the links and fail on the
                    // dangling ones.
                    ASSERT_EQ(lstat(path.c_str(), &status), 0) << path;
                    EXPECT_EQ(S_ISLNK(status.st_mode), kind == kLink || kind == kDanglingLink);
                    if (kind == kHardLink) {
                        // The victim's own name and the six planted links make 7. Had one been
                        // replaced by a new file, the others would count 6.
                        EXPECT_EQ(status.st_nlink, 7u) << path;
                    }
                    if (kind == kStaleFile) {
                        EXPECT_EQ(test_support::ReadFileOrDie(path), "stale");
                    }
                }
                // An entry left behind would make the next kind's symlink or link call fail
                // because the name exists. Removing a link leaves the victim in place for the next
                // round.
                for (const char* name : kNames) ASSERT_EQ(unlink((folder + "/" + name).c_str()), 0);
            }
        }
    });
}

}  // namespace

// Saving changed registry files: the bytes written, what is kept of the file replaced, and the
// files that must not be replaced at save time.
#include "core/common/registry/file_save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/common/registry/file_item.h"
#include "core/common/registry/registry_helpers.h"
#include "tests/core/common/registry/lock_refusing_dir.h"
#include "tests/core/common/registry/registry_test_root.h"
#include "tests/support/lock_probe.h"
#include "tests/support/sync_log.h"
#include "tests/support/well_formed_xml.h"

namespace {

using Common::RegistryValue;
using Common::RegKey;
using Common::RegValue;

// The tests change a registry key over a Global.config in a test system directory and then let the
// key go, because the save runs when the key object is released. A destructor can return nothing,
// so the outcome is read afterwards from the shared RegistrySaveStatus. The file's bytes, mode,
// owner or leftover ".tmp" copy are then compared with what was there before. Cases that change
// the user, a resource limit or the mounts run in a forked child and answer through its exit code.
constexpr char kOther[] = "<registry name=\"Global\"><value name=\"o\" />\n</registry>";
// Deliberately not in the form a save produces: "b" stands before "a", the key before the values,
// and two attributes are ones the registry does not keep. A rewrite therefore changes the bytes,
// so finding exactly kStored later proves that nothing was saved over it.
constexpr char kStored[] =
    "<registry name=\"Global\"><key name=\"Sub\" extra=\"1\"><value name=\"z\" "
    "type=\"TString\">\"deep\"</value></key><value name=\"b\" type=\"Tdword\" "
    "note=\"x\">\"2\"</value><value name=\"a\" type=\"TString\">\"first\"</value></registry>";

class FileSaveTest : public ::testing::Test {
protected:
    std::string GlobalPath() const { return system_.Join("Global.config"); }
    std::string WriteGlobal(const std::string& content = kStored) {
        return system_.dir().WriteFile("Global.config", content);
    }
    // Opens Software\Veltran\Global in a tree of its own whose saves report to `saves_`.
    std::unique_ptr<RegKey> OpenGlobal() {
        // The mount is gone when this returns, so the save of Global.config hangs on the returned
        // key alone. In `Set(*OpenGlobal(), ...)` that key is a temporary which dies at the end of
        // the statement, so the next line already sees the saved file.
        std::unique_ptr<RegKey> mount = registry_test::OpenMachineMount(saves_);
        std::unique_ptr<RegKey> global;
        // CreateSubkey also opens a key that exists, keeping its values. The check is an EXPECT
        // because gtest's ASSERT macros need a function returning void.
        EXPECT_FALSE(mount->CreateSubkey(u"Global", global).Failed());
        return global;
    }
    // A failed ASSERT in here leaves this helper but not the calling test, which goes on with the
    // failure recorded.
    static void Set(RegKey& key, const char16_t* name, const RegistryValue& value) {
        std::unique_ptr<RegValue> entry;
        ASSERT_FALSE(key.CreateValue(name, entry).Failed());
        ASSERT_FALSE(entry->SetValue(value).Failed());
    }

    registry_test::SystemDirectory system_;
    // Shared with the tree, so the result of a save can still be read after the last key has been
    // destroyed.
    std::shared_ptr<Common::RegistrySaveStatus> saves_ =
        std::make_shared<Common::RegistrySaveStatus>();
};

TEST_F(FileSaveTest, AChangeRewritesTheFileSortedWithOnlyWhatTheRegistryKeeps) {
    WriteGlobal();
    // 1 << 63 is 9223372036854775808, one more than a signed 64-bit integer holds, so a writer
    // that treated the number as signed would show a minus sign here.
    Set(*OpenGlobal(), u"c", RegistryValue(uint64_t{1} << 63));
    EXPECT_FALSE(saves_->GetError().Failed());
    // Values come first, sorted by name, then subkeys, one tab deeper per level. "extra" and
    // "note" are gone, and lines end in CR LF.
    EXPECT_EQ(test_support::ReadFileOrDie(GlobalPath()),
              std::string(registry_test::kFileHeader) +
                  "<registry name=\"Global\">\r\n"
                  "\t<value name=\"a\" type=\"TString\">\"first\"</value>\r\n"
                  "\t<value name=\"b\" type=\"Tdword\">\"2\"</value>\r\n"
                  "\t<value name=\"c\" type=\"Tqword\">\"9223372036854775808\"</value>\r\n"
                  "\t<key name=\"Sub\">\r\n"
                  "\t\t<value name=\"z\" type=\"TString\">\"deep\"</value>\r\n"
                  "\t</key>\r\n"
                  "</registry>\r\n");
    // The temporary copy was renamed into place, so its own name must no longer exist.
    EXPECT_EQ(access((GlobalPath() + ".tmp").c_str(), F_OK), -1);
}

// The proxy password is user text: whatever it holds, the file stays XML for every reader.
TEST_F(FileSaveTest, ValuesHoldingTheEndOfACDataSectionKeepTheFileWellFormed) {
    // XML ends a CDATA section at the first "]]>" and forbids that sequence in plain text too, so
    // it has to be broken up when written. The cases put it in the middle, at the start before a
    // line break, and at both sides of the border between two strings of a list, once with an
    // extra bracket.
    const RegistryValue kValues[] = {
        RegistryValue(std::u16string(u"pass]]>word")),
        RegistryValue(std::u16string(u"]]>\nline")),
        RegistryValue(std::vector<std::u16string>{u"a]]>", u"]]]>b"}),
    };
    // The three values v0 to v2 are set through one key, which is released when the lambda ends,
    // so the file is complete after the call.
    auto set_all = [&] {
        std::unique_ptr<RegKey> global = OpenGlobal();
        for (size_t i = 0; i < std::size(kValues); ++i)
            Set(*global, registry_test::U("v" + std::to_string(i)).c_str(), kValues[i]);
    };
    set_all();
    const std::string first = test_support::ReadFileOrDie(GlobalPath());
    EXPECT_EQ(test_support::XmlWellFormednessFault(first), "") << first;
    for (size_t i = 0; i < std::size(kValues); ++i) {
        RegistryValue read;
        // Reads by path from the root after the first key is gone, so the value has to come back
        // through the parser unchanged.
        ASSERT_FALSE(
            Common::RegistryGetValue(Common::HKEY_LOCAL_MACHINE, u"Software\\Veltran\\Global",
                                     registry_test::U("v" + std::to_string(i)).c_str(), read)
                .Failed());
        EXPECT_EQ(read, kValues[i]) << i;
    }
    // Setting the same values over the loaded file must give the same bytes: whatever breaks up
    // "]]>" may not pile up from one load to the next.
    set_all();
    EXPECT_EQ(test_support::ReadFileOrDie(GlobalPath()), first);
    EXPECT_FALSE(saves_->GetError().Failed());
}

TEST_F(FileSaveTest, KeysThatOnlyWereReadAreNotWritten) {
    WriteGlobal();
    struct stat before;
    ASSERT_EQ(stat(GlobalPath().c_str(), &before), 0);
    {
        std::unique_ptr<RegKey> global = OpenGlobal();
        std::unique_ptr<RegValue> value;
        // Opening and reading must not mark the key as changed, and neither may the CreateSubkey
        // call in OpenGlobal, which found an existing key.
        ASSERT_FALSE(global->OpenValue(u"a", value).Failed());
        RegistryValue read;
        ASSERT_FALSE(value->GetValue(read).Failed());
        std::unique_ptr<RegKey> sub;
        // The file spells this key "Sub"; the lookup ignores case.
        ASSERT_FALSE(global->OpenSubkey(u"sub", sub).Failed());
    }
    struct stat after;
    ASSERT_EQ(stat(GlobalPath().c_str(), &after), 0);
    // A save puts a new file in place by renaming, which gives the path another inode. The same
    // inode therefore rules out a replacement even if the bytes had come out equal.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(test_support::ReadFileOrDie(GlobalPath()), kStored);
}

TEST_F(FileSaveTest, TheFileKeepsItsModeAndOwnerAndANewOneGetsTheDefault) {
    WriteGlobal();
    // 0604 gives others more than the group, which no usual default does, so finding it again
    // means it was copied from the old file.
    ASSERT_EQ(chmod(GlobalPath().c_str(), 0604), 0);
    const bool root = geteuid() == 0;
    if (root) {
        // Giving a file to another user needs root; without it the owner checks are left out.
        ASSERT_EQ(chown(GlobalPath().c_str(), 4321, 8765), 0);
    }
    Set(*OpenGlobal(), u"v", RegistryValue(uint32_t{1}));
    EXPECT_FALSE(saves_->GetError().Failed());
    struct stat data;
    ASSERT_EQ(stat(GlobalPath().c_str(), &data), 0);
    EXPECT_EQ(data.st_mode & 07777, 0604u);
    if (root) {
        EXPECT_EQ(data.st_uid, 4321u);
        EXPECT_EQ(data.st_gid, 8765u);
    }

    // The mask takes write from the group and everything from others, so a new file must come out
    // as 0640: 0666 & ~0027 = 0640, for example.
    const mode_t mask = umask(027);
    {
        // The block ends before the mask is put back, because the file is created when `fresh` is
        // released and must still meet the mask of 027.
        std::unique_ptr<RegKey> mount = registry_test::OpenMachineMount(saves_);
        std::unique_ptr<RegKey> fresh;
        ASSERT_FALSE(mount->CreateSubkey(u"Fresh", fresh).Failed());
    }
    umask(mask);
    EXPECT_FALSE(saves_->GetError().Failed());
    ASSERT_EQ(stat(system_.Join("Fresh.config").c_str(), &data), 0);
    EXPECT_EQ(data.st_mode & 07777, 0640u);
    EXPECT_EQ(data.st_uid, geteuid());
    // Creating a key counts as a change even without values: the file is written with an empty
    // root element.
    EXPECT_EQ(
        test_support::ReadFileOrDie(system_.Join("Fresh.config")),
        std::string(registry_test::kFileHeader) + "<registry name=\"Fresh\">\r\n</registry>\r\n");
}

TEST_F(FileSaveTest, AnEmptyFileHoldsNothingToKeep) {
    // Zero bytes are not valid XML either, yet they are treated as no content rather than as
    // damage, so the save goes ahead.
    WriteGlobal("");
    Set(*OpenGlobal(), u"v", RegistryValue(uint32_t{1}));
    EXPECT_FALSE(saves_->GetError().Failed());
    EXPECT_EQ(test_support::ReadFileOrDie(GlobalPath()),
              std::string(registry_test::kFileHeader) +
                  "<registry name=\"Global\">\r\n"
                  "\t<value name=\"v\" type=\"Tdword\">\"1\"</value>\r\n"
                  "</registry>\r\n");
}

TEST_F(FileSaveTest, ASaveWaitsForTheTemporaryFileOfAnotherSaver) {
    WriteGlobal();
    // The copy's name is taken in advance so that the child has a file to lock before the save
    // starts.
    const std::string temp = system_.dir().WriteFile("Global.config.tmp", "");
    std::unique_ptr<RegKey> global = OpenGlobal();
    // Loading and changing are finished before the lock exists, so the delay measured below
    // belongs to the save alone.
    Set(*global, u"v", RegistryValue(uint32_t{1}));
    const auto start = std::chrono::steady_clock::now();
    // Record locks belong to a process and do not conflict within it, so the holder has to be
    // another process.
    const pid_t other = test_support::HoldRecordLockInChild(temp, 0, 0, 300);
    ASSERT_GT(other, 0);
    global.reset();
    // The lock is held for 300 ms; the bound is 250 to leave room for timing differences.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_TRUE(test_support::ReapChild(other));
    EXPECT_FALSE(saves_->GetError().Failed());
    RegistryValue value;
    // After the wait the save must still have gone through, and not have left the other saver's
    // empty file in place.
    ASSERT_FALSE(Common::RegistryGetValue(Common::HKEY_LOCAL_MACHINE, u"Software\\Veltran\\Global",
                                          u"v", value)
                     .Failed());
    EXPECT_EQ(value, RegistryValue(uint32_t{1}));
}

// Runs `body` in a forked child (as the user nobody when this runs as root) and gives its exit
// code; the child ends without running the test's exit handlers.
int InChild(bool as_nobody, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        // The group is given up first, since after setuid the process no longer has the right to
        // change it. 90 marks a failed switch.
        if (as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
        _exit(body());
    }
    int status = 0;
    // A signal can interrupt the wait, which then returns -1 and is started again.
    while (waitpid(pid, &status, 0) < 0) {
    }
    // Death by a signal is mapped above 128, as shells do, so that it does not look like a small
    // exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A save in a child: `before` runs once the key is loaded and changed. The exit code is the low
// byte of the save's error code (0: saved).
int SaveInChild(bool as_nobody, const std::function<void()>& before) {
    return InChild(as_nobody, [&] {
        // The child works on its own copy of memory after the fork, so a status object of the
        // parent would not show the result there; the exit code has to carry it.
        auto saves = std::make_shared<Common::RegistrySaveStatus>();
        {
            std::unique_ptr<RegKey> mount = registry_test::OpenMachineMount(saves);
            std::unique_ptr<RegKey> global;
            std::unique_ptr<RegValue> value;
            // 99 stands for a failure before the save and differs from the low bytes the tests
            // expect.
            if (mount->CreateSubkey(u"Global", global).Failed() ||
                global->CreateValue(u"v", value).Failed() ||
                value->SetValue(RegistryValue(uint32_t{1})).Failed())
                return 99;
            // The file was loaded in its old state; what this call does to it is first met by the
            // save at the end of the block.
            before();
        }
        // An exit status has eight bits, so 0x4000D arrives as 0x0D, that is 13. It is read after
        // the block, when the keys have been released.
        return static_cast<int>(saves->GetError().GetCode() & 0xFF);
    });
}

TEST_F(FileSaveTest, FilesThatCannotBeReadLockedOrParsedAtSaveTimeKeepTheirBytes) {
    const std::string path = GlobalPath();
    struct Case {
        const char* what;
        bool as_nobody;
        std::function<void()> before;
        uint32_t code;
        std::string kept;
    };
    // Cut off inside a value, with no closing tag, so it cannot be parsed.
    const std::string damaged = "<registry name=\"Global\"><value name=\"a\">\"lost?";
    // The unreadable case runs as nobody because root may read a file whatever its mode. An empty
    // `kept` marks the case that ends with a directory instead of a file.
    const Case kCases[] = {
        {"damaged", false, [&] { system_.dir().WriteFile("Global.config", damaged); }, 0x4000D,
         damaged},
        {"not text at all", false,
         [&] { system_.dir().WriteFile("Global.config", std::string("\0\1\2", 3)); }, 0x4000D,
         std::string("\0\1\2", 3)},
        {"unreadable", true, [&] { chmod(path.c_str(), 0); }, 0x40014, kStored},
        // What was loaded cannot be read again to merge with.
        {"rewritten in place", false, [&] { system_.dir().WriteFile("Global.config", kOther); },
         0x4000D, kOther},
        {"no longer a file", false,
         [&] {
             unlink(path.c_str());
             mkdir(path.c_str(), 0755);
         },
         0x40007, ""},
    };
    // Other users may create and rename files here, so a refused save is due to the file itself
    // and not to a directory the child cannot write in.
    ASSERT_EQ(chmod(system_.path().c_str(), 0777), 0);
    for (const Case& c : kCases) {
        WriteGlobal();
        if (geteuid() == 0) {
            // A file's mode can be changed by its owner or root, so nobody must own it for the
            // chmod in the unreadable case to work in the child.
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        }
        EXPECT_EQ(SaveInChild(c.as_nobody, c.before), static_cast<int>(c.code & 0xFF)) << c.what;
        if (c.kept.empty()) {
            struct stat data;
            ASSERT_EQ(stat(path.c_str(), &data), 0);
            EXPECT_TRUE(S_ISDIR(data.st_mode)) << c.what;
            // Clears the path again, since WriteGlobal could not write a file where a directory
            // stands.
            ASSERT_EQ(rmdir(path.c_str()), 0);
        } else {
            // Undoes the mode 0 of the unreadable case, or a test run without root could not read
            // the file back.
            chmod(path.c_str(), 0644);
            EXPECT_EQ(test_support::ReadFileOrDie(path), c.kept) << c.what;
        }
    }
}

TEST_F(FileSaveTest, AFileThatCannotBeLockedAtSaveTimeKeepsItsBytes) {
    // 0x4000E: a file system without byte-range locks, where files are saved unlocked.
    for (const uint32_t code : {0x40017u, 0x4000Eu}) {
        WriteGlobal();
        // Zero lets the locks of the load through. The code is set after the change and before the
        // item is released, so the save alone meets the refusal.
        auto refusal = std::make_shared<uint32_t>(0);
        // A status per round, so that the error of 0x40017 is not still there when 0x4000E is
        // expected to succeed.
        auto saves = std::make_shared<Common::RegistrySaveStatus>();
        std::unique_ptr<Common::Registry::Item> item;
        // Loaded one layer below the keys, where the directory can be passed in.
        ASSERT_FALSE(
            Common::Registry::FileItem::Load(
                u"Global",
                Common::Registry::MakeFileAccessor(
                    std::make_unique<registry_test::LockRefusingDir>(system_.path(), refusal),
                    u"Global.config"),
                item, saves)
                .Failed());
        std::unique_ptr<Common::Registry::Item> value;
        // The new value gets no data, which is why it is stored with an empty type.
        ASSERT_FALSE(item->CreateSubitem(Common::Registry::VALUE, u"v", value).Failed());
        *refusal = code;
        // Releasing the item starts the save.
        item.reset();
        const std::string stored = test_support::ReadFileOrDie(GlobalPath());
        if (code == 0x4000E) {
            EXPECT_FALSE(saves->GetError().Failed());
            EXPECT_NE(stored.find("<value name=\"v\" type=\"\" />"), std::string::npos);
        } else {
            // The code of the refused lock comes through unchanged.
            EXPECT_EQ(saves->GetError().GetCode(), code);
            EXPECT_EQ(stored, kStored);
        }
    }
}

TEST_F(FileSaveTest, AWriteThatFailsLeavesTheFileAsItWasAndNoCopy) {
    WriteGlobal();
    const int code = SaveInChild(false, [] {
        // The new file would be larger than the process may write.
        signal(SIGXFSZ, SIG_IGN);
        // With the signal ignored, a write beyond 64 bytes fails with an error instead of ending
        // the process. The limit is set in the child because a lowered hard limit cannot be raised
        // again without privilege.
        const rlimit limit = {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(code, 0x04);
    EXPECT_EQ(test_support::ReadFileOrDie(GlobalPath()), kStored);
    // Up to 64 bytes may already be in the copy when the write fails, so a failed save also has to
    // remove it.
    EXPECT_EQ(access((GlobalPath() + ".tmp").c_str(), F_OK), -1);
}

// A local user who opens every file of a directory, and every file that appears in it the moment
// it appears, and keeps them open: a forked child running as the user nobody. Once stopped it
// reads what each descriptor shows then.
class Watcher {
public:
    struct Seen {
        int opened = 0;   // files it could open
        int secrets = 0;  // descriptors that showed the secret
        int markers = 0;  // descriptors that showed the marker
    };

    Watcher(const std::string& dir, std::string secret, std::string marker) {
        // Ready and result carry data from the child; stop carries none, its closing is the
        // message.
        int ready[2], stop[2], result[2];
        // Leaves ready_ false, which the test checks before going on.
        if (pipe(ready) != 0 || pipe(stop) != 0 || pipe(result) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The child must drop its own copy of the stop pipe's write end, or the pipe would
            // stay open after the parent closed its end and the child would wait forever.
            close(ready[0]), close(stop[1]), close(result[0]);
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
            const Seen seen = Watch(dir, secret, marker, ready[1], stop[0]);
            // The counts cross as raw bytes, which works because both ends are the same program.
            _exit(write(result[1], &seen, sizeof seen) == sizeof seen ? 0 : 91);
        }
        // With the write end closed here, a child that dies early, or a fork that failed, gives
        // end of file on the next read, so ready_ stays false instead of the test hanging.
        close(ready[1]), close(stop[0]), close(result[1]);
        char byte = 0;
        ready_ = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        stop_ = stop[1];
        result_ = result[0];
    }

    bool ready() const { return ready_; }

    Seen Stop() {
        Seen seen;
        // The hangup makes the child stop watching and count. May be called once, since it closes
        // the pipes and reaps the child.
        close(stop_);
        const bool reported = read(result_, &seen, sizeof seen) == sizeof seen;
        close(result_);
        int status = 0;
        waitpid(pid_, &status, 0);
        EXPECT_TRUE(reported && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return seen;
    }

private:
    static void OpenAs(const std::string& path, std::vector<int>& opened) {
        // Permission is checked when a file is opened, not on later reads, so a descriptor won in
        // a brief moment keeps working after a chmod, rename or unlink. O_NONBLOCK keeps a FIFO
        // from blocking the watcher. Files it may not open are skipped.
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) opened.push_back(fd);
    }

    static Seen Watch(const std::string& dir, const std::string& secret, const std::string& marker,
                      int ready, int stop) {
        const int events = inotify_init1(IN_CLOEXEC);
        // The watch starts before the listing, so a file appearing between the two is not missed;
        // one seen twice is just opened twice. IN_MOVED_TO catches files renamed into place.
        inotify_add_watch(events, dir.c_str(), IN_CREATE | IN_MOVED_TO);
        std::vector<int> opened;
        for (const std::string& name : test_support::ListDirectory(dir))
            OpenAs(dir + "/" + name, opened);
        // Sent after the first scan, so what was in the directory beforehand has been tried before
        // the test saves anything.
        if (write(ready, "r", 1) != 1) _exit(92);
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd polled[2] = {{events, POLLIN, 0}, {stop, POLLIN, 0}};
            poll(polled, 2, -1);
            // Events go before the stop signal, so those still queued when the parent stops are
            // worked off first.
            if (polled[0].revents & POLLIN) {
                const ssize_t n = read(events, buffer, sizeof buffer);
                for (ssize_t at = 0; at < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    if (event->len > 0) OpenAs(dir + "/" + event->name, opened);
                    // Records vary in size: a fixed header, then `len` bytes of name with padding.
                    // Events without a name have length 0 and are not opened.
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            } else if (polled[1].revents != 0) {
                // A closed pipe reports POLLHUP without POLLIN, hence the test for any event bit.
                break;
            }
        }
        Seen seen;
        seen.opened = static_cast<int>(opened.size());
        for (const int fd : opened) {
            std::string content(1 << 16, '\0');
            // Reads from the start of the file as it is now, so a secret written after the open is
            // found too. A failed read, as on a directory, counts as empty.
            const ssize_t n = pread(fd, &content[0], content.size(), 0);
            content.resize(n > 0 ? static_cast<size_t>(n) : 0);
            seen.secrets += content.find(secret) != std::string::npos;
            seen.markers += content.find(marker) != std::string::npos;
        }
        return seen;
    }

    pid_t pid_ = -1;
    bool ready_ = false;
    int stop_ = -1;
    int result_ = -1;
};

// The password of a file that only root may read never shows to another user, neither through
// a copy of a save in progress nor through one that an earlier save left behind.
TEST_F(FileSaveTest, AnotherUserNeverReadsTheTemporaryCopy) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the watcher runs as another user";
    // The watcher must be able to list and enter the directory, or it would see nothing and the
    // test would prove nothing.
    ASSERT_EQ(chmod(system_.path().c_str(), 0755), 0);
    WriteGlobal();
    ASSERT_EQ(chmod(GlobalPath().c_str(), 0600), 0);
    // As a save killed before it gave its copy the file's mode left it.
    ASSERT_EQ(chmod(system_.dir().WriteFile("Global.config.tmp", kStored).c_str(), 0644), 0);
    const std::string kSecret = "proxy-secret-7f3a";
    const std::string kMarker = "readable-by-all-9c1d";
    // It opens the leftover copy while that is still readable. A save writing into that same file
    // would show the password through the old descriptor, even after tightening the mode.
    Watcher watcher(system_.path(), kSecret, kMarker);
    ASSERT_TRUE(watcher.ready());
    // Repeated because the moment in which a new copy could be readable is short and one save
    // might slip past the watcher.
    for (int i = 0; i < 50; ++i)
        ASSERT_FALSE(Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE,
                                              u"Software\\Veltran\\Global", u"Password",
                                              RegistryValue(registry_test::U(kSecret)))
                         .Failed());
    // A file that everybody may read, which the watcher must see.
    ASSERT_FALSE(Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, u"Software\\Veltran\\Visible",
                                          u"v", RegistryValue(registry_test::U(kMarker)))
                     .Failed());
    const Watcher::Seen seen = watcher.Stop();
    EXPECT_EQ(seen.secrets, 0);
    // Without this, zero secrets could also mean a watcher that found nothing at all.
    EXPECT_GE(seen.markers, 1);
    // At least the leftover copy and the file for everybody.
    EXPECT_GE(seen.opened, 2);
    struct stat data;
    ASSERT_EQ(stat(GlobalPath().c_str(), &data), 0);
    EXPECT_EQ(data.st_mode & 07777, 0600u);
}

// The copy reaches the disk before it takes the file's place, and the directory after it, for a
// new file and for one that is replaced.
TEST_F(FileSaveTest, TheCopyAndThenTheDirectoryAreWrittenToDisk) {
    const std::string dir = system_.path();
    // The first round creates the file, the second replaces it; both must make the same calls.
    for (const char* data : {"first", "second"}) {
        const test_support::SyncLogRun run =
            test_support::RunWithSyncLog(test_support::HelperPath("registry_save_helper"),
                                         {dir, "Software\\Veltran\\Global", "v", data});
        EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
        std::vector<std::string> calls;
        // Drops calls on paths outside the test directory.
        for (const std::string& call : run.calls)
            if (call.find(dir) != std::string::npos) calls.push_back(call);
        // If the rename came first, a crash could leave the file's name on data that had not
        // reached the disk. Without the last call the rename itself could be lost.
        EXPECT_EQ(calls, (std::vector<std::string>{
                             "fsync " + GlobalPath() + ".tmp",
                             "rename " + GlobalPath() + ".tmp " + GlobalPath(),
                             "fsync " + dir,
                         }))
            << data;
    }
    EXPECT_NE(test_support::ReadFileOrDie(GlobalPath()).find("\"second\""), std::string::npos);
}

// On a small memory file system that is full, in a mount namespace of a child of its own.
TEST_F(FileSaveTest, ASaveOnAFullDiskLeavesTheFileAsItWasAndNoCopy) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: mounts a memory file system";
    const std::string path = GlobalPath();
    const int result = InChild(false, [&] {
        // Mounts are made private first, or the new one could spread to the namespace the test
        // came from. It goes away with the child.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", system_.path().c_str(), "tmpfs", 0, "size=64k") != 0)
            return 80;
        // Written after the mount, which hides what the directory held before.
        WriteGlobal();
        const int filler = open(system_.Join("filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(4096, 'x');
        // Ends at the first write that fails, when no block is left.
        while (write(filler, block.data(), block.size()) > 0) {
        }
        close(filler);
        auto saves = std::make_shared<Common::RegistrySaveStatus>();
        {
            std::unique_ptr<RegKey> global;
            std::unique_ptr<RegValue> value;
            // 8192 letters need at least two more 4096-byte blocks, so the new copy cannot fit in
            // space left over in a file.
            if (registry_test::OpenMachineMount(saves)->CreateSubkey(u"Global", global).Failed() ||
                global->CreateValue(u"Password", value).Failed() ||
                value->SetValue(RegistryValue(std::u16string(8192, u'p'))).Failed())
                return 81;
        }
        if (saves->GetError().GetCode() != kFileErrorDiskFull) return 82;
        if (test_support::ReadFileOrDie(path) != kStored) return 83;
        return access((path + ".tmp").c_str(), F_OK) == -1 ? 0 : 84;
    });
    // 80 is a failed setup, 81 a failed change, 82 the wrong error, 83 altered bytes and 84 a copy
    // left behind.
    EXPECT_EQ(result, 0);
}

}  // namespace

// Opening the predefined roots: their trees, where their files lie, the directories made on the
// way, and the user's directory for HKEY_CURRENT_USER.
#include "core/common/registry/registry_root.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_mounts.h"
#include "core/linex/user_info_detail.h"
#include "tests/core/common/registry/registry_test_root.h"
#include "tests/support/error_expect.h"
#include "tests/support/scoped_env.h"

namespace {

using Common::RegistryOpenRootKey;
using Common::RegistryValue;
using Common::RegKey;
using registry_test::N;
using registry_test::U;

// Opens the predefined roots against a temporary system directory and checks which directories and
// files appear, and when. Machine keys pass through inner nodes before they reach a mount, while
// the classes and users roots are mounts themselves. The current user's keys depend on the
// password record, HOME and the system directory, so those tests replace the record lookup and its
// clock or change the user id in a child process. The directory, lookup and clock settings are
// shared by the whole process and have to be reset after use.
constexpr char kSource[] = "core/common/registry/registry_root";

// Reports whether access() can reach the path; a missing parent directory also gives false.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Lists the names in enumeration order, unsorted. It opens each entry to ask for its name, so
// listing a level also walks into the mounts found there.
std::vector<std::string> Keys(RegKey& key) {
    std::vector<std::string> names;
    auto it = key.EnumKeys();
    for (; it != nullptr && it->IsValid(); it->Next()) {
        std::u16string name;
        EXPECT_FALSE(it->Open()->GetName(name).Failed());
        names.push_back(N(name));
    }
    return names;
}

// Points the registry at a path inside dir_ and resets that setting in the destructor. Members are
// built before the constructor body and destroyed after the destructor body, so the directory
// object exists for as long as the setting refers to it.
class RegistryRootTest : public ::testing::Test {
protected:
    // The system directory does not exist yet.
    RegistryRootTest() { Common::Registry::detail::SetSystemDirectoryForTest(U(SystemPath())); }
    ~RegistryRootTest() override { Common::Registry::detail::SetSystemDirectoryForTest(u""); }

    // Lies two levels down, and neither "etc" nor "Veltran" is made by the fixture, so the
    // registry has to create the parent as well.
    std::string SystemPath() const { return dir_.Join("etc/Veltran"); }

    registry_test::RegistryTestDir dir_;
};

TEST_F(RegistryRootTest, MachineKeysListTheMountTreeAndReachTheFiles) {
    std::unique_ptr<RegKey> machine;
    ASSERT_FALSE(RegistryOpenRootKey(Common::HKEY_LOCAL_MACHINE, machine).Failed());
    std::u16string name;
    ASSERT_FALSE(machine->GetName(name).Failed());
    EXPECT_EQ(name, u"HKEY_LOCAL_MACHINE");
    EXPECT_EQ(Keys(*machine), std::vector<std::string>{"Software"});
    std::unique_ptr<RegKey> software;
    ASSERT_FALSE(machine->OpenSubkey(u"Software", software).Failed());
    // Listing below the mounts has not walked into them yet.
    EXPECT_FALSE(Exists(SystemPath()));
    // Both entries are mounts, and Keys opens them, which is why the system directory exists right
    // afterwards.
    EXPECT_EQ(Keys(*software), (std::vector<std::string>{"Veltran", "Policies"}));
    EXPECT_TRUE(Exists(SystemPath()));

    // The mount is found although the path is in capitals; the file takes its name from "Global"
    // as spelt here.
    ASSERT_FALSE(Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, u"SOFTWARE\\VELTRAN\\Global",
                                          u"language", RegistryValue(std::u16string(u"de")))
                     .Failed());
    EXPECT_TRUE(Exists(SystemPath() + "/Global.config"));
    ASSERT_FALSE(Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE,
                                          u"Software\\Policies\\Veltran\\Rules", u"on",
                                          RegistryValue(uint32_t{1}))
                     .Failed());
    EXPECT_TRUE(Exists(SystemPath() + "/Policies/Rules.config"));
    RegistryValue value;
    // Key and value names are spelt differently from the write above and must still find the same
    // file and value.
    ASSERT_FALSE(Common::RegistryGetValue(Common::HKEY_LOCAL_MACHINE, u"software\\veltran\\GLOBAL",
                                          u"LANGUAGE", value)
                     .Failed());
    EXPECT_EQ(value, RegistryValue(std::u16string(u"de")));
}

TEST_F(RegistryRootTest, MountedRootsMakeTheirDirectoriesWhenOpened) {
    struct Case {
        uintptr_t root;
        const char* name;
        const char* directory;
    };
    const Case kCases[] = {
        {Common::HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "/ClassesRoot"},
        {Common::HKEY_USERS, "HKEY_USERS", "/Users"},
    };
    // Opening the root is enough to make its directory, before a key is created in it.
    for (const Case& c : kCases) {
        std::unique_ptr<RegKey> key;
        ASSERT_FALSE(RegistryOpenRootKey(c.root, key).Failed()) << c.name;
        std::u16string name;
        ASSERT_FALSE(key->GetName(name).Failed());
        EXPECT_EQ(N(name), c.name);
        EXPECT_TRUE(Exists(SystemPath() + c.directory)) << c.name;
        std::unique_ptr<RegKey> created;
        ASSERT_FALSE(key->CreateSubkey(u"Entry", created).Failed());
    }
    // Checked after the loop, when the created keys have been released; a key without values still
    // gets its file.
    EXPECT_TRUE(Exists(SystemPath() + "/ClassesRoot/Entry.config"));
    EXPECT_TRUE(Exists(SystemPath() + "/Users/Entry.config"));

    // A directory that cannot be made fails the open with the reason.
    dir_.WriteFile("etc/plain", "");
    // "plain" is a regular file, so a directory cannot be made below it.
    Common::Registry::detail::SetSystemDirectoryForTest(U(dir_.Join("etc/plain/Veltran")));
    std::unique_ptr<RegKey> key;
    const Common::Error error = RegistryOpenRootKey(Common::HKEY_USERS, key);
    EXPECT_TRUE(error.Failed());
    EXPECT_EQ(key, nullptr);
}

TEST_F(RegistryRootTest, OtherConstantsNameNoRoot) {
    // The last entry is sign-extended: with 64-bit pointers 0x80000002 becomes 0xFFFFFFFF80000002,
    // which must not be accepted by looking at the lower 32 bits alone.
    const uintptr_t kRefused[] = {
        0, 0x7FFFFFFF, 0x80000004, 0xFFFFFFFF,
        static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(0x80000002)))};
    for (const uintptr_t root : kRefused) {
        std::unique_ptr<RegKey> key;
        EXPECT_TRUE(test_support::ErrorIs(RegistryOpenRootKey(root, key),
                                          {0xBE0061, 3733, kSource, "DoCreateRegistry", 70}))
            << std::hex << root;
        EXPECT_EQ(key, nullptr);
    }
    std::unique_ptr<RegKey> key;
    // A known root is refused too when the third argument is null. The expected site differs from
    // the one in the loop, 64 instead of 70, so the two checks are told apart.
    EXPECT_TRUE(test_support::ErrorIs(
        Common::Registry::DoCreateRegistry(key, Common::HKEY_LOCAL_MACHINE, nullptr,
                                           Common::Registry::BuildRegistryMounts(u"/x")),
        {0xBE0061, 3733, kSource, "DoCreateRegistry", 64}));
}

// The password database as the registry sees it: one record whose home is `g_home`.
std::string g_home;
// Keeps its value from one FakeUserRecord to the next, so the fake time does not run backwards
// between them.
time_t g_now = 0;

// Finds a record for whatever user id is asked for. The output is reset first, so no field of an
// earlier record survives.
bool FakeLookup(uint32_t uid, LinuxEx::UserInfo& out) {
    out = LinuxEx::UserInfo();
    out.uid = uid;
    out.name = "someone";
    out.home_dir = g_home;
    return true;
}

// Installs the fake lookup and clock for its lifetime. The destructor clears both hooks regardless
// of who set them, so two of these objects must not overlap.
class FakeUserRecord {
public:
    explicit FakeUserRecord(const std::string& home) {
        g_home = home;
        LinuxEx::detail::SetUserLookupForTest(FakeLookup);
        // Each lookup finds the cached record out of date, also one cached at the real time.
        g_now = std::max(g_now, std::time(nullptr) + 1000000);
        // Each reading moves the time on by 1000 seconds, so two successive readings are never
        // close together.
        LinuxEx::detail::SetUserCacheClockForTest([] { return g_now += 1000; });
    }
    ~FakeUserRecord() {
        LinuxEx::detail::SetUserLookupForTest(nullptr);
        LinuxEx::detail::SetUserCacheClockForTest(nullptr);
    }
};

TEST_F(RegistryRootTest, TheCurrentUsersKeysLieInTheHomeOfItsPasswordRecord) {
    test_support::ScopedEnv home("HOME");
    // HOME names a directory that does not exist; if it were used, that directory would appear and
    // the check below would catch it.
    home.Set(dir_.Join("environment").c_str());
    {
        FakeUserRecord record(dir_.Join("home/u"));
        // Asserted first: nothing may reach the real home directory.
        ASSERT_EQ(Common::Registry::detail::GetUserDirectory(), U(dir_.Join("home/u/.Veltran")));
        // The first name of the path selects the file, here Prefs, and Sub is stored inside it.
        ASSERT_FALSE(Common::RegistrySetValue(Common::HKEY_CURRENT_USER, u"Prefs\\Sub", u"v",
                                              RegistryValue(uint32_t{3}))
                         .Failed());
        EXPECT_TRUE(Exists(dir_.Join("home/u/.Veltran/.hkcu_Prefs.config")));
        EXPECT_FALSE(Exists(dir_.Join("environment")));
    }
    // A record without a home: the user's keys lie beside the machine's.
    FakeUserRecord homeless("");
    ASSERT_EQ(Common::Registry::detail::GetUserDirectory(), U(SystemPath()));
    ASSERT_FALSE(Common::RegistrySetValue(Common::HKEY_CURRENT_USER, u"Prefs", u"v",
                                          RegistryValue(uint32_t{3}))
                     .Failed());
    EXPECT_TRUE(Exists(SystemPath() + "/.hkcu_Prefs.config"));
}

TEST_F(RegistryRootTest, WithoutAPasswordRecordHomeOrElseTheSystemDirectoryIsUsed) {
    // Changing to an arbitrary user id takes root's privileges, so the test is skipped for other
    // users.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: a child must change to a user id without a password record";
    for (const std::string& path : {dir_.Join("etc"), SystemPath(), dir_.Join("home")})
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    // mkdir's mode is reduced by the umask, so the permissions are set again explicitly. The child
    // runs as another user and must be able to pass through and write to these directories.
    for (const std::string& path : {dir_.path(), dir_.Join("etc"), SystemPath(), dir_.Join("home")})
        ASSERT_EQ(chmod(path.c_str(), 0777), 0);
    constexpr uid_t kNoRecord = 54321;
    // The test means something only if this id really has no record on the machine.
    ASSERT_EQ(getpwuid(kNoRecord), nullptr);
    for (const bool with_home : {true, false}) {
        // The change of user id cannot be undone and the environment is altered as well, so both
        // happen in a child and the parent stays as it was.
        const pid_t pid = fork();
        if (pid == 0) {
            // The group goes first, because after setuid the process no longer has the right to
            // change it.
            if (setgid(kNoRecord) != 0 || setuid(kNoRecord) != 0) _exit(10);
            if (with_home)
                setenv("HOME", dir_.Join("home").c_str(), 1);
            else
                unsetenv("HOME");
            const std::u16string expected =
                with_home ? U(dir_.Join("home/.Veltran")) : U(SystemPath());
            // Assertions in the child would not reach the parent, so exit codes name the failed
            // stage: 10 for the ids, 11 for the directory, 12 for the write.
            if (Common::Registry::detail::GetUserDirectory() != expected) _exit(11);
            const Common::Error error = Common::RegistrySetValue(Common::HKEY_CURRENT_USER, u"Mine",
                                                                 u"v", RegistryValue(uint32_t{1}));
            // _exit skips destructors and exit handlers, so the child does not tear down the
            // fixture the parent is still using.
            _exit(error.Failed() ? 12 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << with_home;
        EXPECT_EQ(WEXITSTATUS(status), 0) << with_home;
    }
    EXPECT_TRUE(Exists(dir_.Join("home/.Veltran/.hkcu_Mine.config")));
    EXPECT_TRUE(Exists(SystemPath() + "/.hkcu_Mine.config"));
}

}  // namespace

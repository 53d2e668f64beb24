// Saves under pressure: many processes setting values in one file at once, and a saver killed
// at random moments. The files live on a memory file system where there is one: what is tested
// is the locking and the replacement of files, not the disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/common/registry/reg_key.h"
#include "core/common/registry/registry_document.h"
#include "core/common/registry/registry_helpers.h"
#include "tests/core/common/registry/registry_test_root.h"
#include "tests/support/scoped_env.h"
#include "tests/support/xml_trees.h"

namespace {

using Common::RegistryValue;
using Common::RegKey;
using Common::RegValue;
using registry_test::N;
using registry_test::U;

constexpr char16_t kGlobal[] = u"Software\\Veltran\\Global";

// The sanitizers make every save several times slower: under them a quarter of the saves run,
// which still contend for one file all the time.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kShare = 4;
#else
constexpr int kShare = 1;
#endif

// Temporary directories of the test go to /dev/shm when it is there.
class MemoryTempDir {
public:
    MemoryTempDir() : tmpdir_("TMPDIR") {
        struct stat data;
        if (stat("/dev/shm", &data) == 0 && S_ISDIR(data.st_mode) && access("/dev/shm", W_OK) == 0)
            tmpdir_.Set("/dev/shm");
    }

private:
    test_support::ScopedEnv tmpdir_;
};

class RegistrySaveStressTest : public ::testing::Test {
protected:
    MemoryTempDir memory_;
    registry_test::SystemDirectory system_;
};

int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return status;
}

TEST_F(RegistrySaveStressTest, EightProcessesSettingValuesAtOnceLoseNone) {
    constexpr int kProcesses = 8;
    constexpr int kValues = 200 / kShare;
    std::vector<pid_t> children;
    const auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (int v = 0; v < kValues; ++v) {
                const std::u16string name = U("p" + std::to_string(p) + "v" + std::to_string(v));
                if (Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, kGlobal, name.c_str(),
                                             RegistryValue(uint32_t(p * 1000 + v)))
                        .Failed())
                    _exit(1);
            }
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        const int status = Wait(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;

    std::unique_ptr<RegKey> mount = registry_test::OpenMachineMount();
    std::unique_ptr<RegKey> global;
    ASSERT_FALSE(mount->OpenSubkey(u"Global", global).Failed());
    int found = 0;
    for (auto it = global->EnumValues(); it->IsValid(); it->Next()) ++found;
    EXPECT_EQ(found, kProcesses * kValues);
    for (int p = 0; p < kProcesses; ++p) {
        for (int v = 0; v < kValues; ++v) {
            const std::u16string name = U("p" + std::to_string(p) + "v" + std::to_string(v));
            std::unique_ptr<RegValue> value;
            ASSERT_FALSE(global->OpenValue(name.c_str(), value).Failed()) << N(name);
            RegistryValue data;
            ASSERT_FALSE(value->GetValue(data).Failed());
            EXPECT_EQ(data, RegistryValue(uint32_t(p * 1000 + v)));
        }
    }
    std::cout << "[ figure ] " << kProcesses * kValues << " saves by " << kProcesses
              << " processes in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms, "
              << found << " values found" << std::endl;
}

// The generation stored in the file, -1 when it does not parse, 0 before the first save.
int Generation(const std::string& path) {
    test_support::LoadResult loaded = test_support::LoadXmlText(test_support::ReadFileOrDie(path));
    if (!loaded.ok) return -1;
    for (const Common::XmlTag* child : loaded.root->Children) {
        if (child->GetAttribute("name", u"") != u"generation") continue;
        RegistryValue value;
        if (Common::Deserialize(child->GetAttribute("type", u""), child->Text.front(), value)
                .Failed())
            return -1;
        return static_cast<int>(std::get<uint32_t>(value));
    }
    return 0;
}

TEST_F(RegistrySaveStressTest, ASaverKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    constexpr int kSaves = 200 / kShare;
    // Some bulk, so that writing the file takes a while.
    {
        std::unique_ptr<RegKey> mount = registry_test::OpenMachineMount();
        std::unique_ptr<RegKey> global;
        ASSERT_FALSE(mount->CreateSubkey(u"Global", global).Failed());
        for (int i = 0; i < 300; ++i) {
            std::unique_ptr<RegValue> value;
            ASSERT_FALSE(
                global->CreateValue(U("bulk" + std::to_string(i)).c_str(), value).Failed());
            ASSERT_FALSE(value->SetValue(RegistryValue(std::u16string(100, u'b'))).Failed());
        }
    }
    const std::string path = system_.Join("Global.config");
    // A child that saves `generation` once it has told the parent that it runs.
    const auto start_saver = [](int generation) {
        int ready[2];
        if (pipe(ready) != 0) return pid_t{-1};
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            if (write(ready[1], "x", 1) != 1) _exit(2);
            const bool failed =
                Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, kGlobal, u"generation",
                                         RegistryValue(uint32_t(generation)))
                    .Failed();
            _exit(failed ? 1 : 0);
        }
        close(ready[1]);
        char byte;
        const bool started = pid > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        return started ? pid : pid_t{-1};
    };
    // One save as it takes here, in a child as the killed ones, to spread the kills over it.
    const pid_t first = start_saver(1);
    ASSERT_GT(first, 0);
    auto start = std::chrono::steady_clock::now();
    const int first_status = Wait(first);
    ASSERT_TRUE(WIFEXITED(first_status) && WEXITSTATUS(first_status) == 0);
    const auto save_us = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();

    std::mt19937 random(20261222);
    // A loaded machine can make a save slower than the one measured: after a run of kills that
    // all left the old file, the kills spread over a longer time.
    int64_t span_us = save_us * 3 / 2 + 200;
    int old_streak = 0;
    int generation = 1;
    int old_kept = 0;
    int new_written = 0;
    for (int i = 2; i < kSaves + 2; ++i) {
        const pid_t pid = start_saver(i);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, span_us)(random)));
        kill(pid, SIGKILL);
        const int status = Wait(pid);
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));

        const int found = Generation(path);
        ASSERT_TRUE(found == generation || found == i)
            << "save " << i << ": the file holds generation " << found;
        (found == i ? new_written : old_kept) += 1;
        old_streak = found == i ? 0 : old_streak + 1;
        if (old_streak == 10) {
            span_us *= 2;
            old_streak = 0;
        }
        generation = found;
    }
    // A temporary file left by a killed saver is no key, and the next save removes it.
    std::unique_ptr<RegKey> mount = registry_test::OpenMachineMount();
    std::vector<std::string> keys;
    for (auto it = mount->EnumKeys(); it->IsValid(); it->Next()) {
        std::u16string name;
        EXPECT_FALSE(it->Open()->GetName(name).Failed());
        keys.push_back(N(name));
    }
    EXPECT_EQ(keys, std::vector<std::string>{"Global"});
    mount.reset();
    ASSERT_FALSE(Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, kGlobal, u"generation",
                                          RegistryValue(uint32_t(0)))
                     .Failed());
    EXPECT_EQ(access((path + ".tmp").c_str(), F_OK), -1);
    std::cout << "[ figure ] " << kSaves << " killed saves (one save: " << save_us
              << " us, kills spread over " << span_us << " us): " << old_kept
              << " left the old file, " << new_written << " the new one" << std::endl;
    // The kills fell before and after the moment the new file took the old one's place.
    EXPECT_GT(old_kept, 0);
    EXPECT_GT(new_written, 0);
}

}  // namespace

// Unloading an earlier snapshot module: "/proc/modules" of the test, a fake lsof that reports
// processes of the test as the module's users, and a fake rmmod.
#include "linux_install/driver/old_module.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "linux_install/driver/dkms_module.h"
#include "linux_install/engine/installer_detail.h"
#include "tests/linux_install/driver/module_scenario.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/temp_dir.h"

namespace {

using module_test::Calls;
using module_test::ModuleScenario;
using module_test::RunRecord;

// RunRecord::Logged compares whole messages, so this must equal the logged line letter for letter;
// with a differing text the checks that it is absent would pass without testing anything.
constexpr char kWarning[] =
    "Failed to remove the previous version of the BlkShot module from the kernel.";

Calls Rmmods(const std::vector<std::string>& names) {
    Calls calls;
    for (const std::string& name : names) calls.push_back({module_test::kRmmod, name});
    return calls;
}

// A child of the body that waits until a signal ends it; with `count_terms` it survives
// SIGTERM and writes a byte to `pipe_fd` for each it handles.
int g_term_pipe = -1;
// A handler receives only the signal's number, so the descriptor reaches it through the global. It
// does nothing but write(), which is allowed inside a signal handler.
void CountTerm(int) {
    const char byte = 'T';
    static_cast<void>(write(g_term_pipe, &byte, 1));
}
pid_t StartUser(bool count_terms, int pipe_fd) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (count_terms) {
            // Set before the handler is installed, so that the handler cannot run with the initial
            // -1.
            g_term_pipe = pipe_fd;
            signal(SIGTERM, CountTerm);
        }
        // pause() returns after a handled signal, so the loop is what keeps a counting child
        // alive. It also keeps the child from returning into the test's code.
        for (;;) pause();
    }
    return pid;
}

// How a user of the module ended: the signal, or 0 when it did not end by one.
int EndingSignal(pid_t pid) {
    int status = 0;
    // Blocks until the child has ended and also reaps it, so call it only once nothing needs the
    // child's /proc entry or its process id any more.
    if (waitpid(pid, &status, 0) != pid || !WIFSIGNALED(status)) return 0;
    return WTERMSIG(status);
}

class OldModuleTest : public testing::Test {
protected:
    test_support::FakeDriverScope driver_;
};

TEST_F(OldModuleTest, ModulesAreFoundByTheirExactName) {
    test_support::TempDir root;
    ASSERT_EQ(mkdir(root.Join("proc").c_str(), 0755), 0);
    // The names are prefixes of one another, so a search by prefix or substring would find
    // "blkshot" in the "blkshot26" line. The count is the third column: "blk" has size 1 and count
    // 7, which tells the two columns apart.
    std::ofstream(root.Join("proc/modules")) << "ext4 733184 1 - Live 0xffffffffc0600000\n"
                                                "blkshot26 98304 2 - Live 0xffffffffc0a00000\n"
                                                "blk 1 7 - Live 0x0\n";
    Engine::detail::SetSystemRootForTesting(root.path());
    const struct {
        const char* name;
        bool found;
        unsigned count;
    } kCases[] = {
        {"blkshot26", true, 2}, {"blkshot", false, 0}, {"blkshot2", false, 0},
        {"blk", true, 7},       {"ext4", true, 1},     {"", false, 0},
    };
    for (const auto& c : kCases) {
        unsigned count = 0;
        EXPECT_EQ(GetModuleRefCount(c.name, count), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(count, c.count) << c.name;
        }
    }
    // This folder is never made, so there is no module list to read, and even a name that was
    // found above must now be reported as not loaded.
    Engine::detail::SetSystemRootForTesting(root.Join("none"));
    unsigned count = 0;
    EXPECT_FALSE(GetModuleRefCount("ext4", count));
}

TEST_F(OldModuleTest, OnlyPlainProcessIdsOfLsofAreTaken) {
    // 0 stands for "no process here". 2147483647 is the largest 32-bit pid_t and one more is
    // refused. "-1" and 4294967295, which would wrap to -1, must not get through, because kill()
    // takes -1 as every process it may signal and 0 as the caller's own group.
    const struct {
        const char* line;
        pid_t pid;
    } kCases[] = {
        {"p1234\n", 1234},  {"p1", 1},     {"p2147483647\n", 2147483647},
        {"p0\n", 0},        {"p-1\n", 0},  {"p4294967295\n", 0},
        {"p2147483648", 0}, {"p12x\n", 0}, {"p\n", 0},
        {"f3\n", 0},        {"", 0},       {"p 12\n", 0},
    };
    for (const auto& c : kCases) EXPECT_EQ(ParseLsofProcessId(c.line), c.pid) << c.line;
}

TEST_F(OldModuleTest, EachLoadedNameIsUnloaded) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    // All use counts are 0, so lsof must not be called at all. In "both" the list names blkshot26
    // first but blkshot is removed first: the order is the installer's, not the file's.
    const struct {
        const char* name;
        std::string modules;
        std::vector<std::string> removed;
    } kCases[] = {
        {"none", "ext4 733184 1 - Live 0x0\n", {}},
        {"blkshot26", "blkshot26 98304 0 - Live 0x0\n", {"blkshot26"}},
        {"blkshot", "blkshot 98304 0 - Live 0x0\n", {"blkshot"}},
        {"both",
         "blkshot26 98304 0 - Live 0x0\nblkshot 98304 0 - Live 0x0\n",
         {"blkshot", "blkshot26"}},
    };
    for (const auto& c : kCases) {
        // A new scenario for each case keeps the recorded calls of one case out of the next.
        ModuleScenario scenario;
        scenario.SetLoadedModules(c.modules);
        scenario.Run([](RunRecord& record) {
            UnloadOldModules();
            EXPECT_FALSE(record.Logged(kWarning));
        });
        EXPECT_EQ(scenario.FakeCalls(module_test::kRmmod), Rmmods(c.removed)) << c.name;
        EXPECT_EQ(scenario.FakeCalls(module_test::kLsof), Calls{}) << c.name;
    }
}

TEST_F(OldModuleTest, TheModulesUsersAreStoppedBeforeItIsRemoved) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    ModuleScenario scenario;
    scenario.SetLoadedModules("blkshot26 98304 2 - Live 0x0\n");
    const std::string users = scenario.Shared("users");
    const std::string states = scenario.Shared("states");
    // The fake prints the file as it is at the time of the call, so the process ids can be filled
    // in later, when the body has started its children.
    scenario.root().AddFake(module_test::kLsof, "cat '" + users + "'");
    // rmmod notes whether each user has ended by now (waiting a little for the kernel).
    scenario.root().AddFake(
        module_test::kRmmod,
        "for p in $(sed -n 's/^p//p' '" + users +
            "'); do\n"
            "  for i in $(seq 200); do\n"
            "    [ \"$(cut -d' ' -f3 /proc/$p/stat)\" = Z ] && break; sleep 0.005\n"
            "  done\n"
            "  cut -d' ' -f3 /proc/$p/stat >> '" +
            states +
            "'\n"
            "done");
    scenario.Run([&](RunRecord& record) {
        const pid_t first = StartUser(false, -1);
        const pid_t second = StartUser(false, -1);
        // The "f4" line is a descriptor entry between the two processes; ParseLsofProcessId gives
        // 0 for such a line, and the second process must still be found after it.
        std::ofstream(users) << "p" << first << "\nf4\np" << second << "\n";
        UnloadOldModules();
        // The children are reaped only after the unload. Until then an ended child stays a zombie,
        // whose state Z the fake rmmod reads from /proc; reaped earlier, its entry would be gone.
        EXPECT_EQ(EndingSignal(first), SIGTERM);
        EXPECT_EQ(EndingSignal(second), SIGTERM);
        EXPECT_FALSE(record.Logged(kWarning));
    });
    EXPECT_EQ(scenario.FakeCalls(module_test::kRmmod), Rmmods({"blkshot26"}));
    // One line for each user, in the order of the file. A user still running after about a second
    // of polling (200 times 5 ms) would leave another letter here.
    EXPECT_EQ(test_support::ReadFileOrDie(states), "Z\nZ\n");
    EXPECT_EQ(scenario.FakeCalls(module_test::kLsof),
              (Calls{{module_test::kLsof, "-Fp", "/dev/shotctl"}}));
}

TEST_F(OldModuleTest, AModuleThatStaysLoadedIsTriedTenTimesAndTheRunGoesOn) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    ModuleScenario scenario;
    scenario.SetLoadedModules("blkshot26 98304 1 - Live 0x0\n");
    const std::string users = scenario.Shared("users");
    scenario.root().AddFake(module_test::kLsof, "cat '" + users + "'");
    scenario.root().AddFake(module_test::kRmmod, "exit 1");
    scenario.Run([&](RunRecord& record) {
        int terms[2];
        ASSERT_EQ(pipe(terms), 0);
        const pid_t user = StartUser(true, terms[1]);
        // With the child's copy now the only write end, the read below returns 0 once the child
        // has ended without writing, instead of blocking for ever.
        close(terms[1]);
        std::ofstream(users) << "p" << user << "\n";
        // The installation goes on without the old module's removal.
        module_test::MakeDirs(module_test::TreeDirectory() + module_test::kRelease);
        // The unload is tested through the build here: the rmmod calls counted below come from
        // inside this call, and it must still return true.
        EXPECT_TRUE(BuildModuleWithDkms(module_test::kName, module_test::kVersion));
        EXPECT_TRUE(record.Logged(kWarning)) << record.log.Text();
        // It survived the first signals and ended by the later ones.
        EXPECT_EQ(EndingSignal(user), SIGKILL);
        char handled[16];
        EXPECT_GT(read(terms[0], handled, sizeof handled), 0);
        close(terms[0]);
    });
    EXPECT_EQ(scenario.FakeCalls(module_test::kRmmod),
              Rmmods(std::vector<std::string>(10, "blkshot26")));
    // Users are looked up anew before each of the ten attempts. The child is not reaped in
    // between, so its id in the file cannot pass to another process.
    EXPECT_EQ(scenario.FakeCalls(module_test::kLsof).size(), 10u);
    // The default answer reports success at the first install, so no build step follows.
    EXPECT_EQ(scenario.DkmsSteps(), std::vector<std::string>{"install"});
}

}  // namespace

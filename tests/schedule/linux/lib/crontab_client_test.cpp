/*
 * Checks how a client process waits for a numbered server: it looks for the server, makes a named
 * pipe carrying its own process id in that server's folder, and sleeps on the pipe until the
 * server's start writes to it. The waiting clients run in forked children while the test process
 * plays the server, so a test first waits for the pipe to appear, or for a gate, before it starts
 * the server. The outcome is read from the child's exit status, the folder and the shared log.
 */
#include "schedule/linux/lib/crontab_client.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "schedule/linux/lib/crontab_server.h"
#include "schedule/linux/lib/scheduler_detail.h"
#include "schedule/linux/lib/scheduler_interface.h"
#include "tests/schedule/linux/lib/forked_process.h"
#include "tests/schedule/linux/lib/scheduler_env.h"

namespace {

using scheduler_test::Exists;
using scheduler_test::ForkedProcess;
using scheduler_test::Gate;
using scheduler_test::IsFifo;
using scheduler_test::SchedulerEnv;

std::string ServerDir(const SchedulerEnv& env, int number) {
    return env.DataDir() + "/waitdata/servers/" + std::to_string(number);
}

std::string ClientPipe(const SchedulerEnv& env, int number, pid_t pid) {
    return ServerDir(env, number) + "/client.fifo." + std::to_string(pid);
}

// Waits until the client process has made its pipe: false after 10 seconds without it.
bool AwaitPipe(const std::string& path) {
    // The sleep sits in the loop's step, so the path is looked at once before any waiting.
    for (int i = 0; i < 1000; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(10)))
        if (IsFifo(path)) return true;
    return false;
}

// Waits for the child, killing it after `seconds` seconds: its exit status, or -1 when it had
// to be killed.
int WaitAtMost(ForkedProcess& child, int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
        if (!child.Running()) return child.Wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    child.Kill(SIGKILL);
    // The killed child still has to be waited for, or it would remain as a zombie.
    child.Wait();
    return -1;
}

TEST(CrontabClientTest, WaitsUntilItsServerStartsAndThenRemovesItsPipe) {
    SchedulerEnv env;
    env.EnableLog();
    ForkedProcess client([] {
        // Runs in the child, so that the log lines and the pipe's name carry the child's process
        // id.
        InitSchedulerInterface("client");
        return crontab_client(2).Start(true) ? 0 : 1;
    });
    const std::string pipe = ClientPipe(env, 2, client.pid());
    ASSERT_TRUE(AwaitPipe(pipe));
    // Gives a client that does not really wait the time to exit, which the next check would
    // notice.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(client.Running());
    crontab_server server(2);
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(WaitAtMost(client, 10), 0);
    EXPECT_FALSE(Exists(pipe));
    const std::string log = env.LogText();
    const std::string line = "(" + std::to_string(client.pid()) + ")(0): ";
    EXPECT_NE(log.find(line + "Waiting for server 2."), std::string::npos) << log;
    EXPECT_NE(log.find(line + "server 2 is ready."), std::string::npos);
    EXPECT_NE(log.find(line + "Client:GetFifoName:Name " + pipe + "."), std::string::npos);
}

TEST(CrontabClientTest, SeesAServerThatStartsWhileItMakesItsPipe) {
    SchedulerEnv env;
    Gate made, go;
    ForkedProcess client([&] {
        InitSchedulerInterface("client");
        // The observer holds the child at its pipe-making step until the parent has started the
        // server. The client has to look for the server again after that step, since the start's
        // notification is already over and no other will come.
        SchedulerDetail::SetClientPipeObserverForTesting([&] {
            made.Open();
            go.Await();
        });
        return crontab_client(6).Start(true) ? 0 : 1;
    });
    ASSERT_TRUE(made.Await());
    // The start notifies nobody: the client's pipe has no reader yet.
    crontab_server server(6);
    ASSERT_TRUE(server.Start());
    go.Open();
    EXPECT_EQ(WaitAtMost(client, 5), 0) << "the client waited for a server that was running";
}

TEST(CrontabClientTest, OnlyLooksWithoutWaitAndMakesNoPipe) {
    SchedulerEnv env;
    EXPECT_FALSE(crontab_client(3).Start(false));
    // The look itself makes the server's folder and the "server" file, but no client.fifo entry.
    EXPECT_EQ(test_support::ListDirectory(ServerDir(env, 3)), std::vector<std::string>{"server"});
    crontab_server server(3);
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(crontab_client(3).Start(false));
    EXPECT_TRUE(crontab_client(3).Stop());
    EXPECT_EQ(crontab_client(3).GetNo(), 3);
}

TEST(CrontabClientTest, MakesItsPipeInPlaceOfWhatHoldsTheName) {
    SchedulerEnv env;
    InitSchedulerInterface("client");
    crontab_client client(5);
    ASSERT_FALSE(client.CheckServer());  // makes the server's folder
    const std::string expected = ClientPipe(env, 5, ::getpid());
    std::ofstream(expected) << "in the way";
    std::string path;
    EXPECT_EQ(client.CreateClientFifo(path), 0);
    EXPECT_EQ(path, expected);
    EXPECT_TRUE(IsFifo(path));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // No permission bit outside 0660 may be set; fewer is fine, as the umask can take some away.
    EXPECT_EQ(st.st_mode & 0777 & ~0660, 0u);
    EXPECT_EQ(client.CreateClientFifo(path), 0);  // an existing FIFO stays

    const std::string target = env.temp().WriteFile("target", "kept");
    ASSERT_EQ(::unlink(path.c_str()), 0);
    // The link itself has to be replaced. If it were followed, the target file would be touched,
    // which the last check rules out.
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(client.CreateClientFifo(path), 0);
    EXPECT_TRUE(IsFifo(path));
    EXPECT_EQ(test_support::ReadFileOrDie(target), "kept");
}

TEST(CrontabClientTest, WaitsWithPollOnADescriptorThatSelectCannotTake) {
    struct Case {
        bool high_descriptor;
        const char* wait;
    };
    for (const Case& c :
         {Case{true, "WaitOnClientFifoUsingPoll"}, Case{false, "WaitOnClientFifoUsingSelect"}}) {
        SCOPED_TRACE(c.wait);
        SchedulerEnv env;
        env.EnableLog();
        // Asks for select in both cases, so the use of poll in the first one is due to the
        // descriptor alone.
        env.SetSetting(u"UseSelectInsteadOfPoll", u"1");
        ForkedProcess client([&] {
            if (c.high_descriptor) {
                rlimit limit{4096, 4096};
                if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
                // dup returns the lowest free number, so repeating it fills the table up to 1100
                // and the pipe opened later lands above 1023, the highest descriptor an fd_set can
                // hold. The raised limit makes room for this and applies to the child only.
                for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0 && fd < 1100;) fd = ::dup(fd);
            }
            InitSchedulerInterface("client");
            return crontab_client(9).Start(true) ? 0 : 1;
        });
        ASSERT_TRUE(AwaitPipe(ClientPipe(env, 9, client.pid())));
        crontab_server server(9);
        ASSERT_TRUE(server.Start());
        EXPECT_EQ(WaitAtMost(client, 10), 0);
        const std::string log = env.LogText();
        const size_t at = log.find(std::string("Client:") + c.wait + ":OK, fd=");
        ASSERT_NE(at, std::string::npos) << log;
        // stoi stops at the first character that is no digit, so the rest of the log may follow
        // the number.
        const int fd = std::stoi(log.substr(log.find("fd=", at) + 3));
        EXPECT_EQ(fd >= 1024, c.high_descriptor) << fd;
    }
}

}  // namespace

/*
 * Checks that a server counts as running while at least one process provides it, and that its
 * notification reaches waiting clients through their pipes. Clients look for the server with
 * CheckServer, and the server finds them by the client.fifo files in its folder, whose suffix is a
 * process id. Gates order the steps between the test process and the forked server.
 */
#include "schedule/linux/lib/crontab_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "schedule/linux/lib/crontab_client.h"
#include "tests/schedule/linux/lib/forked_process.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/schedule/linux/lib/wait_waiter.h"

namespace {

using scheduler_test::EndedProcessId;
using scheduler_test::Exists;
using scheduler_test::ForkedProcess;
using scheduler_test::Gate;
using scheduler_test::SchedulerEnv;

TEST(CrontabServerTest, RunsForItsClientsFromStartToStop) {
    SchedulerEnv env;
    EXPECT_FALSE(crontab_client(7).CheckServer());
    Gate started, stop, stopped, end;
    ForkedProcess server([&] {
        crontab_server seven(7);
        if (!seven.Start()) return 1;
        started.Open();
        stop.Await();
        seven.Stop();
        stopped.Open();
        // Keeps the process alive after Stop, so the check that follows shows the effect of Stop
        // and not of the process ending.
        end.Await();
        return 0;
    });
    ASSERT_TRUE(started.Await());
    EXPECT_TRUE(crontab_client(7).CheckServer());
    EXPECT_FALSE(crontab_client(8).CheckServer());
    // Any number of processes provide one server at once.
    crontab_server also(7);
    EXPECT_TRUE(also.Start());
    EXPECT_EQ(also.GetNo(), 7);
    // Stopping one provider must not stop the server for the other, which still runs in the child.
    also.Stop();
    EXPECT_TRUE(crontab_client(7).CheckServer());
    stop.Open();
    ASSERT_TRUE(stopped.Await());
    EXPECT_FALSE(crontab_client(7).CheckServer());
    end.Open();
    EXPECT_EQ(server.Wait(), 0);

    // The end of the process that started it stops it too.
    ForkedProcess ending([] { return crontab_server(7).Start() ? 0 : 1; });
    EXPECT_EQ(ending.Wait(), 0);
    EXPECT_FALSE(crontab_client(7).CheckServer());
}

TEST(CrontabServerTest, NotifiesLiveClientsAndRemovesWhatIsNoClientsPipe) {
    SchedulerEnv env;
    env.EnableLog();
    const std::string dir = env.DataDir() + "/waitdata/servers/4";
    const std::string prefix = dir + "/client.fifo.";
    const std::string ended = prefix + std::to_string(EndedProcessId());
    // The parent process is alive, so only the file's type can be the reason for removing this
    // one.
    const std::string plain_file = prefix + std::to_string(::getppid());
    const std::string reading = prefix + "1";  // init lives; a waiter holds the pipe
    // A pipe of a live process that nobody reads yet: it cannot be written to, but it must stay,
    // as its client may be about to open it.
    const std::string not_open = prefix + std::to_string(::getpid());
    const std::string full = prefix + "0";
    scheduler_test::Waiter reader(reading);
    scheduler_test::Waiter idle(full);
    ASSERT_EQ(::mkfifo(ended.c_str(), 0660), 0);
    ASSERT_EQ(::mkfifo(not_open.c_str(), 0660), 0);
    std::ofstream(plain_file) << "not a pipe";
    // The idle client's pipe is full: a write would wait.
    const int filler = ::open(full.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    const std::string chunk(4096, 'x');
    // The descriptor does not block, so the loop ends when the pipe takes no further chunk.
    while (::write(filler, chunk.data(), chunk.size()) > 0) {
    }
    const int queued = idle.Queued();

    crontab_server server(4);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(server.NotifyClients());
    // A blocking write to the full pipe would never return, since its reader is idle.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    EXPECT_FALSE(Exists(ended));
    EXPECT_FALSE(Exists(plain_file));
    EXPECT_TRUE(Exists(not_open));
    EXPECT_TRUE(Exists(reading));
    EXPECT_TRUE(Exists(full));
    // Nothing was added to the full pipe, and the client behind it keeps its file.
    EXPECT_EQ(idle.Queued(), queued);
    ::close(filler);
    EXPECT_EQ(reader.Received(), std::vector<std::string>{"Started\n"});
    const std::string log = env.LogText();
    EXPECT_NE(log.find("Server:NotifyClients:Dead client fifo " + ended + "."), std::string::npos)
        << log;
    EXPECT_NE(log.find("Server:NotifyClients:Invalid client fifo " + plain_file + "."),
              std::string::npos);
    EXPECT_NE(log.find("Server:NotifyClients:Sending message to " + reading + "."),
              std::string::npos);

    // Without a folder there is nothing to go through, and the call reports false.
    EXPECT_FALSE(crontab_server(5).NotifyClients());  // no folder of server 5 yet
}

}  // namespace

/*
 * The constructor forks a child that opens the FIFO and then waits at a gate, so writers find a
 * reader while their bytes stay queued. Received opens the gate, the child copies the FIFO into a
 * pipe and exits, and the parent reads that pipe to its end. This works once for each Waiter: a
 * test calls either Received or Events, and Queued before it.
 */
#include "tests/schedule/linux/lib/wait_waiter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace scheduler_test {

namespace {

void MakeFolders(const std::string& path) {
    // The search starts behind the leading slash and leaves out the last name: "/a/b/fifo" makes
    // "/a", then "/a/b".
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0755);
}

}  // namespace

Waiter::Waiter(const std::string& path) : path_(path) {
    MakeFolders(path);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0620), 0) << path;
    }
    EXPECT_EQ(::pipe(report_), 0);
    process_ = std::make_unique<ForkedProcess>([this] {
        ::close(report_[0]);
        // Without O_NONBLOCK the open would block until a writer came, and ready_ would stay shut.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return 1;
        ready_.Open();
        if (!stop_.Await(60000)) return 2;
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count <= 0) break;
            if (::write(report_[1], buffer, static_cast<size_t>(count)) != count) return 3;
        }
        return 0;
    });
    ::close(report_[1]);
    EXPECT_TRUE(ready_.Await()) << "the waiter did not open " << path;
}

std::vector<std::string> Waiter::Received() {
    stop_.Open();
    std::string bytes;
    char buffer[4096];
    for (ssize_t count; (count = ::read(report_[0], buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(count));
    ::close(report_[0]);
    // Waits only after the pipe is drained, since a child blocked on a full pipe would not exit.
    EXPECT_EQ(process_->Wait(), 0);
    std::vector<std::string> blocks;
    // 2,500 bytes give blocks of 1,024, 1,024 and 452.
    for (size_t at = 0; at < bytes.size(); at += 1024) blocks.push_back(bytes.substr(at, 1024));
    return blocks;
}

std::vector<std::string> Waiter::Events() {
    std::vector<std::string> events;
    for (const std::string& block : Received()) {
        unsigned kind, task, uid, product, event, value;
        if (std::sscanf(block.c_str(), "%u %u %u %u %u %u", &kind, &task, &uid, &product, &event,
                        &value) == 6)
            events.push_back(std::to_string(event) + ":" + std::to_string(value));
    }
    return events;
}

int Waiter::Queued() const {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    int queued = -1;
    if (fd >= 0) ::ioctl(fd, FIONREAD, &queued);
    ::close(fd);
    return queued;
}

}  // namespace scheduler_test

// A real waiter process for wait messages: it makes its FIFO (and the folders on the way) when
// missing, holds it open for reading without reading, and on Received takes everything that
// was written into it and hands it to the test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/schedule/linux/lib/forked_process.h"

namespace scheduler_test {

class Waiter {
public:
    explicit Waiter(const std::string& path);
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // The blocks of 1,024 bytes (and a last short piece, if any) that the FIFO held; the waiter
    // ends.
    std::vector<std::string> Received();
    // The same as "event:value" of each message (its fifth and sixth numbers).
    std::vector<std::string> Events();
    // The bytes written into the FIFO and not read yet.
    int Queued() const;
    pid_t pid() const { return process_->pid(); }

private:
    std::string path_;
    Gate ready_, stop_;
    int report_[2] = {-1, -1};
    std::unique_ptr<ForkedProcess> process_;
};

}  // namespace scheduler_test

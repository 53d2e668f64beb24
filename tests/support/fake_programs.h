// A folder of fake programs for tests of code that runs system programs. Every fake is a small
// bash script that appends its argument vector to a log and then runs a body given by the test.
#pragma once

#include <string>
#include <vector>

namespace test_support {

class FakeProgramFolder {
public:
    // Uses (and creates, with its parents) the folder `dir`; the logs live in `dir`/.calls.
    explicit FakeProgramFolder(const std::string& dir);
    FakeProgramFolder(const FakeProgramFolder&) = delete;
    FakeProgramFolder& operator=(const FakeProgramFolder&) = delete;

    const std::string& path() const { return dir_; }

    // Writes the executable fake `name`: it logs "$0" "$@", then runs `body` (bash text).
    // Returns its path.
    std::string Add(const std::string& name, const std::string& body = "exit 0") const;

    // The argument vectors of every call of `name` so far, in order; element 0 is "$0".
    std::vector<std::vector<std::string>> Calls(const std::string& name) const;

    // Waits up to `timeout_ms` until `name` has been called `count` times (for fakes that are
    // started in the background); returns whether it was.
    bool WaitForCalls(const std::string& name, size_t count, int timeout_ms = 5000) const;

    // A PATH value that searches this folder first, then `rest` (may be empty).
    std::string PathFirst(const std::string& rest) const;

private:
    std::string LogPath(const std::string& name) const;

    std::string dir_;
};

// Single quotes for a bash word.
std::string BashWord(const std::string& text);

}  // namespace test_support

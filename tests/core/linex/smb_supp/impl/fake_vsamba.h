// The browser's tests drive fake_vsamba_helper, a stand-in for the SMB helper program: a
// scenario of answers per command line, and a record of every call.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace smb_test {

struct FakeCall {
    std::vector<std::string> args;  // the command word first
    std::vector<std::string> env;
    std::map<int, std::string> fds;  // descriptor -> what it is
    uint64_t ignored_signals = 0;
};

class FakeVsamba {
public:
    // The fake and its files in `dir` (made when missing). The browser's helper path table
    // names it at `seen_at` ("<dir>/vsamba" when empty): where the code under test finds `dir`.
    // The fake's link in `dir` points at `program` (the helper program itself when empty): where
    // the code under test finds fake_vsamba_helper.
    explicit FakeVsamba(const std::string& dir, const std::string& seen_at = "",
                        const std::string& program = "");
    ~FakeVsamba();
    FakeVsamba(const FakeVsamba&) = delete;
    FakeVsamba& operator=(const FakeVsamba&) = delete;

    // Answers the command line `args` ("*" matches any argument) with `output` and `status`;
    // the first rule added that matches is taken. `mount` makes a tmpfs mount on the mount
    // command's directory; `signal` ends the fake with it after the output.
    void Answer(const std::vector<std::string>& args, int status, const std::string& output = "",
                bool mount = false, int signal = 0) const;
    std::vector<FakeCall> Calls() const;
    // The argument vectors of the calls alone.
    std::vector<std::vector<std::string>> Commands() const;
    void ClearCalls() const;
    void ClearAnswers() const;
    // In a body of the throw-away root: the files are found at `seen_at` from now on.
    void EnterRoot();

    const std::string& path() const { return seen_at_path_; }

private:
    std::string dir_;
    std::string seen_at_dir_;
    std::string seen_at_path_;
    const char* table_[2];
};

}  // namespace smb_test

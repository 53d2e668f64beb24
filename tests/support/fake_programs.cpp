/*
 * Writes bash scripts that stand in for system programs and reads back how they were called. Each
 * script appends a record to a log named after it before running its body, so a call is logged
 * even if the body exits at once. Calls parses that log afresh each time, and WaitForCalls polls
 * it for programs running in the background. Adding a name again replaces the script but keeps its
 * log.
 */
#include "tests/support/fake_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace test_support {

namespace {

// Creates each prefix that ends before a slash, then the whole path: "/a/b" gives "/a" and "/a/b".
// Starting at 1 avoids an empty prefix for absolute paths, and EEXIST lets existing parents pass.
void MakeDirs(const std::string& dir) {
    for (size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/') continue;
        const std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot create " + part);
    }
}

}  // namespace

std::string BashWord(const std::string& text) {
    std::string out = "'";
    // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
    // quote added and the word reopened: it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

FakeProgramFolder::FakeProgramFolder(const std::string& dir) : dir_(dir) {
    MakeDirs(dir_ + "/.calls");
}

std::string FakeProgramFolder::LogPath(const std::string& name) const {
    return dir_ + "/.calls/" + name;
}

std::string FakeProgramFolder::Add(const std::string& name, const std::string& body) const {
    const std::string path = dir_ + "/" + name;
    {
        // The inner block closes the stream before the path is returned, since Linux can refuse to
        // execute a file still open for writing.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // One record per call: the count of "$@", then "$0" and "$@", each ended by a NUL byte;
        // one printf keeps concurrent calls from interleaving.
        out << "#!/bin/bash\n"
            << "printf '%s\\0' \"$#\" \"$0\" \"$@\" >> " << BashWord(LogPath(name)) << "\n"
            << body << "\n";
        if (!out.flush()) throw std::runtime_error("cannot write " + path);
    }
    if (chmod(path.c_str(), 0755) != 0) throw std::runtime_error("cannot chmod " + path);
    return path;
}

std::vector<std::vector<std::string>> FakeProgramFolder::Calls(const std::string& name) const {
    std::vector<std::vector<std::string>> calls;
    std::ifstream in(LogPath(name), std::ios::binary);
    std::string field;
    while (std::getline(in, field, '\0')) {
        // The count leaves out "$0", so count + 1 fields follow: a call with two arguments logs 2,
        // the path and both arguments.
        const unsigned long count = std::stoul(field);
        std::vector<std::string> argv;
        for (unsigned long i = 0; i <= count && std::getline(in, field, '\0'); ++i)
            argv.push_back(field);
        if (argv.size() != count + 1) break;  // a record still being written
        calls.push_back(argv);
    }
    return calls;
}

bool FakeProgramFolder::WaitForCalls(const std::string& name, size_t count, int timeout_ms) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The log is checked before the clock, so a timeout of 0 still looks once. More calls than
    // asked for also count as success.
    while (Calls(name).size() < count) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string FakeProgramFolder::PathFirst(const std::string& rest) const {
    // An empty rest adds no colon, because an empty PATH element means the current directory.
    return rest.empty() ? dir_ : dir_ + ":" + rest;
}

}  // namespace test_support

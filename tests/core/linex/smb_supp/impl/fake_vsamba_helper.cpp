// A stand-in for the SMB helper program that speaks its protocol from a scenario: started as
// "<dir>/vsamba" (a link to this program), it answers the first rule of "<dir>/scenario" whose
// argument vector matches its own with that rule's output and exit status, and appends a record
// of the call to "<dir>/calls": its arguments, its environment, the descriptors it has open
// and its ignored signals. A rule may mount a tmpfs on the mount command's directory, or end the
// program with a signal after the output. Without a matching rule it prints nothing and exits
// with 99. Fields are hexadecimal in both files (fake_vsamba.h writes and reads them).
//   scenario line: rule <n> <arg|*>... status <s> mount <0|1> signal <k> out <hex|->
//   calls line:    call <n> <arg>... env <m> <entry>... fds <k> <fd>=<target>... sigign <mask>
#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/linex/smb_supp/impl/fake_vsamba_format.h"

extern char** environ;

namespace {

using smb_test::Hex;
using smb_test::ReadCountedFields;
using smb_test::Unhex;

std::string Directory(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string IgnoredSignals() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigIgn:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 7));
    }
    return "?";
}

void LogCall(const std::string& dir, const std::vector<std::string>& args) {
    std::ostringstream record;
    record << "call " << args.size();
    for (const std::string& arg : args) record << ' ' << Hex(arg);
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) env.push_back(*entry);
    record << " env " << env.size();
    for (const std::string& entry : env) record << ' ' << Hex(entry);
    std::vector<std::string> fds;
    if (DIR* listing = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(listing)) {
            const int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] == '.' || fd == dirfd(listing)) continue;
            char target[512] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
            fds.push_back(std::to_string(fd) + "=" +
                          Hex(length > 0 ? std::string(target, static_cast<size_t>(length)) : ""));
        }
        closedir(listing);
    }
    record << " fds " << fds.size();
    for (const std::string& fd : fds) record << ' ' << fd;
    record << " sigign " << IgnoredSignals() << '\n';
    std::ofstream calls(dir + "/calls", std::ios::app);
    calls << record.str();
}

struct Rule {
    std::vector<std::string> args;  // "*" matches any argument
    int status = 0;
    bool mount = false;
    int signal = 0;
    std::string output;
};

bool Matches(const Rule& rule, const std::vector<std::string>& args) {
    if (rule.args.size() != args.size()) return false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (rule.args[i] != "*" && rule.args[i] != args[i]) return false;
    }
    return true;
}

bool FindRule(const std::string& dir, const std::vector<std::string>& args, Rule& found) {
    std::ifstream scenario(dir + "/scenario");
    for (std::string line; std::getline(scenario, line);) {
        std::istringstream fields(line);
        std::string word, value;
        Rule rule;
        fields >> word;
        rule.args = ReadCountedFields(fields);
        fields >> word >> rule.status >> word >> rule.mount >> word >> rule.signal >> word >> value;
        rule.output = value == "-" ? "" : Unhex(value);
        if (Matches(rule, args)) {
            found = rule;
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = Directory(argv[0]);
    const std::vector<std::string> args(argv + 1, argv + argc);
    LogCall(dir, args);
    Rule rule;
    if (!FindRule(dir, args, rule)) return 99;
    if (rule.mount && rule.status == 0) {
        if (args.size() < 5 || mount("tmpfs", args[4].c_str(), "tmpfs", 0, "size=1m") != 0) {
            std::perror("fake vsamba: mount");
            return 32;
        }
    }
    if (std::fwrite(rule.output.data(), 1, rule.output.size(), stdout) != rule.output.size())
        return 98;
    std::fflush(stdout);
    if (rule.signal != 0) raise(rule.signal);
    return rule.status;
}

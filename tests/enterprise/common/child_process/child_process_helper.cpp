// The child of the child-process tests. Runs its arguments as commands, in order:
//   args            prints every argument (argv[0] included), each followed by '\n'
//   out:TEXT        writes TEXT to descriptor 1; err:TEXT to descriptor 2
//   bytes:N         writes N bytes (byte i is i % 251) to descriptor 1
//   env:NAME        prints "NAME=value" or "NAME unset"
//   cwd             prints the working directory
//   fd:N            prints "N:" and what descriptor N is ("closed" when it is not open)
//   fdlist:PATH     writes a line "N:what" for every open descriptor into the file PATH
//   sigblk          prints the mask of blocked signals as /proc/self/status shows it
//   cat             copies descriptor 0 to descriptor 1 until end of file
//   closein         closes descriptor 0
//   sleep:MS        sleeps
//   exit:N          ends with status N
//   raise:N         sends itself signal N
#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) std::exit(90);
        done += static_cast<size_t>(n);
    }
}

std::string DescribeFd(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[PATH_MAX];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n < 0) return "closed";
    return std::string(target, static_cast<size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        const size_t colon = command.find(':');
        const std::string verb = command.substr(0, colon);
        const std::string value = colon == std::string::npos ? "" : command.substr(colon + 1);
        if (verb == "args") {
            for (int j = 0; j < argc; ++j) WriteAll(1, std::string(argv[j]) + "\n");
        } else if (verb == "out") {
            WriteAll(1, value);
        } else if (verb == "err") {
            WriteAll(2, value);
        } else if (verb == "bytes") {
            std::string data(std::stoul(value), '\0');
            for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>(k % 251);
            WriteAll(1, data);
        } else if (verb == "env") {
            const char* v = std::getenv(value.c_str());
            WriteAll(1, v ? value + "=" + v + "\n" : value + " unset\n");
        } else if (verb == "cwd") {
            char dir[PATH_MAX];
            WriteAll(1, std::string(getcwd(dir, sizeof dir) ? dir : "?") + "\n");
        } else if (verb == "fd") {
            WriteAll(1, value + ":" + DescribeFd(std::stoi(value)) + "\n");
        } else if (verb == "fdlist") {
            std::string report;
            DIR* fds = opendir("/proc/self/fd");
            const int own = fds ? dirfd(fds) : -1;
            while (dirent* entry = fds ? readdir(fds) : nullptr) {
                if (entry->d_name[0] == '.' || std::stoi(entry->d_name) == own) continue;
                report +=
                    std::string(entry->d_name) + ":" + DescribeFd(std::stoi(entry->d_name)) + "\n";
            }
            if (fds) closedir(fds);
            std::ofstream(value) << report;
        } else if (verb == "sigblk") {
            std::ifstream status("/proc/self/status");
            std::string line;
            while (std::getline(status, line))
                if (line.rfind("SigBlk:", 0) == 0) WriteAll(1, line + "\n");
        } else if (verb == "cat") {
            char buffer[4096];
            ssize_t n;
            while ((n = read(0, buffer, sizeof buffer)) > 0)
                WriteAll(1, std::string(buffer, static_cast<size_t>(n)));
        } else if (verb == "closein") {
            close(0);
        } else if (verb == "sleep") {
            usleep(static_cast<useconds_t>(std::stoul(value) * 1000));
        } else if (verb == "exit") {
            return std::stoi(value);
        } else if (verb == "raise") {
            raise(std::stoi(value));
        } else {
            WriteAll(2, "unknown command " + command + "\n");
            return 99;
        }
    }
    return 0;
}

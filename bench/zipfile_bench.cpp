// Extracts every member of a 64 MiB deflated archive through OpenZipFile, from a memory file
// (loading the file into it counts) and from the real file opened through the POSIX
// directories, and compares each time with `unzip -p` of the same archive.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/file/memfile.h"
#include "core/file/unix/posix_dir.h"
#include "core/file/zipfile.h"
#include "tools/zipwrite/zip_write.h"

namespace {

// 32 members of 8 MiB that deflate to about 2 MiB each: a 64 MiB archive.
constexpr int kMembers = 32;
constexpr size_t kMemberSize = 8u << 20;

// Text-like data drawn from a small vocabulary.
std::string MakeData(std::mt19937& random, size_t size) {
    static const char* const kWords[] = {"backup",  "agent",   "snapshot", "module", "kernel",
                                         "package", "archive", "member",   "volume", "restore"};
    std::string out;
    out.reserve(size + 32);
    while (out.size() < size) {
        out += kWords[random() % 10];
        out += static_cast<char>('0' + random() % 10);
        out += static_cast<char>('a' + random() % 26);
        out += random() % 8 == 0 ? '\n' : ' ';
    }
    out.resize(size);
    return out;
}

std::string WriteArchive(const std::string& dir) {
    std::mt19937 random(12420);
    std::vector<zipwrite::ZipMember> members;
    for (int i = 0; i < kMembers; ++i) {
        members.emplace_back("member" + std::to_string(i) + ".dat", MakeData(random, kMemberSize));
        members.back().level = 6;
    }
    const std::string bytes = zipwrite::BuildZip(members);
    const std::string path = dir + "/bench.zip";
    std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
    std::printf("archive: %zu members, %.1f MiB\n", members.size(), bytes.size() / 1048576.0);
    std::fflush(stdout);  // the unzip child must not inherit buffered output
    return path;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

ri_file* LoadIntoMemory(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    Common::MemoryFile* file = CreateMemoryFile();
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0)
        Write(*file, chunk.data(), static_cast<uint64_t>(in.gcount()));
    return file;
}

ri_file* OpenOnDisk(const std::string& path) {
    std::unique_ptr<rio_dir> current(OpenCurrentDir());
    return current->OpenI(std::u16string(path.begin(), path.end()).c_str(), false);
}

uint64_t ExtractWithReader(ri_file* file) {
    std::vector<char> chunk(1 << 20);
    std::unique_ptr<si_dir> dir(file ? OpenZipFile(file) : nullptr);
    if (!dir) {
        std::fprintf(stderr, "OpenZipFile failed\n");
        std::exit(1);
    }
    uint64_t total = 0;
    std::unique_ptr<i_dir::iterator> it(dir->GetIterator());
    for (; !it->error.Failed(); it->Next()) {
        std::unique_ptr<si_file> member(dir->OpenI(it.get(), false));
        for (;;) {
            uint64_t n = 0;
            member->Read(chunk.data(), chunk.size(), n);
            total += n;
            if (n == 0 || member->error.Failed()) break;
        }
        if (member->error.Failed()) {
            std::fprintf(stderr, "reading a member failed\n");
            std::exit(1);
        }
    }
    return total;
}

void ExtractWithUnzip(const std::string& path) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        execlp("unzip", "unzip", "-p", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "unzip -p failed\n");
        std::exit(1);
    }
}

}  // namespace

int main() {
    char dir_template[] = "/tmp/zipfile_bench.XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (dir == nullptr) return 1;
    const std::string path = WriteArchive(dir);

    // Best of three each, alternating, so that all see the same page cache.
    double ours = 1e9, ours_on_disk = 1e9, theirs = 1e9;
    uint64_t bytes = 0;
    for (int round = 0; round < 3; ++round) {
        auto start = std::chrono::steady_clock::now();
        bytes = ExtractWithReader(LoadIntoMemory(path));
        ours = std::min(ours, Seconds(start));
        start = std::chrono::steady_clock::now();
        ExtractWithReader(OpenOnDisk(path));
        ours_on_disk = std::min(ours_on_disk, Seconds(start));
        start = std::chrono::steady_clock::now();
        ExtractWithUnzip(path);
        theirs = std::min(theirs, Seconds(start));
    }
    std::remove(path.c_str());
    rmdir(dir);
    std::printf("OpenZipFile: %.3f s for %.1f MiB; unzip -p: %.3f s; ratio %.2f\n", ours,
                bytes / 1048576.0, theirs, ours / theirs);
    std::printf("OpenZipFile on a POSIX file: %.3f s; unzip -p: %.3f s; ratio %.2f\n", ours_on_disk,
                theirs, ours_on_disk / theirs);
    return 0;
}

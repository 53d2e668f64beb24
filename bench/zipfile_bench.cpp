// Reading zip archives through OpenZipFile beside `unzip` and beside zlib's own inflate over the
// same members (the limit for deflated data):
// - a 64 MiB archive of 32 deflated members of 8 MiB, every member extracted, from a memory file
//   (loading the file into it counts) and from the real file opened through the POSIX
//   directories;
// - an archive of 65,535 small deflated members: opened and listed, every member read, and one
//   member opened by name and read.
// Every reading is checked for the byte total it should give before it is timed.
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "core/common/byte_order.h"
#include "core/file/memfile.h"
#include "core/file/unix/posix_dir.h"
#include "core/file/zipfile.h"
#include "tools/zipwrite/zip_write.h"

namespace {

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

// A deflated member as it lies in the archive.
struct Stream {
    size_t offset;
    size_t compressed;
    size_t size;
};

struct Archive {
    std::string path;
    std::string bytes;
    std::vector<Stream> streams;
    uint64_t total = 0;  // the bytes of all members
};

Archive WriteArchive(const std::string& path, int members, size_t member_size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<zipwrite::ZipMember> list;
    for (int i = 0; i < members; ++i) {
        list.emplace_back("member" + std::to_string(i) + ".dat", MakeData(random, member_size));
        list.back().level = 6;
    }
    Archive archive;
    archive.path = path;
    zipwrite::ZipLayout layout;
    archive.bytes = zipwrite::BuildZip(list, "", &layout);
    for (size_t i = 0; i < list.size(); ++i) {
        const char* local = archive.bytes.data() + layout.local_headers[i];
        archive.streams.push_back(
            {layout.data[i], Common::LoadLe32(local + 18), list[i].data.size()});
        archive.total += list[i].data.size();
    }
    std::ofstream(path, std::ios::binary).write(archive.bytes.data(), archive.bytes.size());
    std::printf("archive: %d members, %.1f MiB\n", members, archive.bytes.size() / 1048576.0);
    return archive;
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

std::unique_ptr<si_dir> OpenArchive(ri_file* file) {
    std::unique_ptr<si_dir> dir(file ? OpenZipFile(file) : nullptr);
    if (!dir) bench::Fail("OpenZipFile");
    return dir;
}

uint64_t ReadMember(si_file* member) {
    static std::vector<char> chunk(1 << 20);
    bench::Require(member != nullptr, "opening a member");
    uint64_t total = 0;
    for (;;) {
        uint64_t n = 0;
        member->Read(chunk.data(), chunk.size(), n);
        total += n;
        if (n == 0 || member->error.Failed()) break;
    }
    bench::Require(!member->error.Failed(), "reading a member");
    return total;
}

uint64_t ReadAll(ri_file* file) {
    const std::unique_ptr<si_dir> dir = OpenArchive(file);
    uint64_t total = 0;
    std::unique_ptr<i_dir::iterator> it(dir->GetIterator());
    for (; !it->error.Failed(); it->Next())
        total += ReadMember(std::unique_ptr<si_file>(dir->OpenI(it.get(), false)).get());
    return total;
}

size_t List(ri_file* file) {
    const std::unique_ptr<si_dir> dir = OpenArchive(file);
    size_t names = 0;
    std::unique_ptr<i_dir::iterator> it(dir->GetIterator());
    for (; !it->error.Failed(); it->Next()) names += it->GetName()[0] != 0;
    return names;
}

uint64_t ReadOne(ri_file* file, const std::u16string& name) {
    const std::unique_ptr<si_dir> dir = OpenArchive(file);
    return ReadMember(std::unique_ptr<si_file>(dir->OpenI(name.c_str(), false)).get());
}

// zlib alone: every member inflated from the archive's bytes in memory into the same 1 MiB
// chunk the reader uses.
uint64_t Inflate(const Archive& archive) {
    static std::vector<unsigned char> chunk(1 << 20);
    uint64_t total = 0;
    for (const Stream& s : archive.streams) {
        z_stream z = {};
        bench::Require(inflateInit2(&z, -MAX_WBITS) == Z_OK, "inflateInit2");
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(archive.bytes.data() + s.offset));
        z.avail_in = static_cast<uInt>(s.compressed);
        int status = Z_OK;
        while (status == Z_OK) {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            status = inflate(&z, Z_NO_FLUSH);
            total += chunk.size() - z.avail_out;
        }
        bench::Require(status == Z_STREAM_END, "inflate");
        inflateEnd(&z);
    }
    return total;
}

// `unzip` with the arguments, its output thrown away.
void Unzip(const std::vector<std::string>& args) {
    std::fflush(stdout);  // the child must not inherit buffered output
    const pid_t pid = fork();
    if (pid == 0) {
        if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        std::vector<char*> argv{const_cast<char*>("unzip")};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp("unzip", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    bench::Require(WIFEXITED(status) && WEXITSTATUS(status) == 0, "unzip failed");
}

// A row of the table: which of the sides timed together is ours and which the peer's.
struct Row {
    const char* operation;
    size_t ours;
    const char* peer;
    size_t peer_side;
    double goal;  // 0: the peer is a limit to compare with, not one to reach
};

void PrintRows(const std::vector<std::vector<double>>& times, const std::vector<Row>& rows) {
    for (const Row& row : rows)
        bench::PrintRow(row.operation, "OpenZipFile", row.peer,
                        bench::Compare(times[row.ours], times[row.peer_side]), row.goal);
}

void LargeMembers(const std::string& dir) {
    const Archive archive = WriteArchive(dir + "/large.zip", 32, 8u << 20, 12420);
    const std::string& path = archive.path;
    auto from_memory = [&] {
        bench::Require(ReadAll(LoadIntoMemory(path)) == archive.total, "byte total");
    };
    auto from_disk = [&] {
        bench::Require(ReadAll(OpenOnDisk(path)) == archive.total, "byte total");
    };
    auto unzip = [&] { Unzip({"-p", path}); };
    auto zlib = [&] { bench::Require(Inflate(archive) == archive.total, "inflate total"); };
    zlib();
    from_disk();
    PrintRows(bench::TimeRounds({unzip, zlib, from_memory, from_disk}),
              {{"extract all from a memory file", 2, "unzip -p", 0, 1.0},
               {"extract all from a POSIX file", 3, "unzip -p", 0, 1.0},
               {"extract all from a POSIX file", 3, "zlib inflate", 1, 0}});
    std::remove(path.c_str());
}

void SmallMembers(const std::string& dir) {
    constexpr int kMembers = 65535;
    const Archive archive = WriteArchive(dir + "/small.zip", kMembers, 1536, 65535);
    const std::string& path = archive.path;
    const int middle = kMembers / 2;
    const std::string name = "member" + std::to_string(middle) + ".dat";

    auto list = [&] { bench::Require(List(OpenOnDisk(path)) == kMembers, "member count"); };
    auto read_all = [&] {
        bench::Require(ReadAll(OpenOnDisk(path)) == archive.total, "byte total");
    };
    auto read_one = [&] {
        bench::Require(ReadOne(OpenOnDisk(path), std::u16string(name.begin(), name.end())) ==
                           archive.streams[middle].size,
                       "member size");
    };
    auto zlib = [&] { bench::Require(Inflate(archive) == archive.total, "inflate total"); };
    auto unzip_list = [&] { Unzip({"-l", path}); };
    auto unzip_all = [&] { Unzip({"-p", path}); };
    auto unzip_one = [&] { Unzip({"-p", path, name}); };
    list();
    read_all();
    read_one();
    zlib();
    PrintRows(bench::TimeRounds({unzip_list, list, unzip_all, zlib, read_all, unzip_one, read_one}),
              {{"65,535 members: open and list", 1, "unzip -l", 0, 1.0},
               {"65,535 members: read all", 4, "unzip -p", 2, 1.0},
               {"65,535 members: read all", 4, "zlib inflate", 3, 0},
               {"65,535 members: open one by name", 6, "unzip -p <name>", 5, 1.0}});
    std::remove(path.c_str());
}

}  // namespace

int main() {
    char dir_template[] = "/tmp/zipfile_bench.XXXXXX";
    const char* dir = mkdtemp(dir_template);
    bench::Require(dir != nullptr, "mkdtemp");
    LargeMembers(dir);
    SmallMembers(dir);
    rmdir(dir);
    return 0;
}

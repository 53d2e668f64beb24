// Restores one entry from fuzzed streams into a private folder, which is emptied after every
// input. The input: one byte of request flags, one byte choosing the callback (bits 0-1: none,
// answer 0 or answer 2; bits 2-7: cancel at that IsCanceled call, 0 never), then pieces of
// {kind: u8, length: u16 little-endian, bytes}; a last piece runs to the end of the input.
// Checked after each: a failed or cancelled restore leaves no new entry (a directory it made
// stays, empty), and nothing beside the folder appears or changes.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/file/backup.h"
#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir.h"
#include "core/file/utils.h"

namespace {

class FuzzSource : public RestoreSource {
public:
    FuzzSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    si_file* NextChunk(uint8_t& kind) override {
        if (at_ >= size_) return nullptr;
        kind = data_[at_++];
        size_t length = size_ - at_;
        if (length >= 2) {
            length = std::min<size_t>(data_[at_] | data_[at_ + 1] << 8, length - 2);
            at_ += 2;
        }
        Common::MemoryFile* file = CreateMemoryFile();
        Write(*file, data_ + at_, length);
        file->Seek(0);
        at_ += length;
        return file;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class FuzzCallback : public BackupCallback {
public:
    FuzzCallback(int answer, int cancel_at) : answer_(answer), cancel_at_(cancel_at) {}
    void Progress(uint64_t) override {}
    bool IsCanceled() override { return cancel_at_ != 0 && ++checks_ >= cancel_at_; }
    int Ask(const Common::Error&, const char16_t*) override { return answer_; }

private:
    int answer_;
    int cancel_at_;
    int checks_ = 0;
};

constexpr char kOutsideContent[] = "beside the folder";

// The names in a directory, "." and ".." left out.
std::set<std::string> Names(const std::string& path) {
    std::set<std::string> names;
    if (DIR* stream = opendir(path.c_str())) {
        while (const dirent* entry = readdir(stream)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, ".."))
                names.insert(entry->d_name);
        }
        closedir(stream);
    }
    return names;
}

// A sandbox holding the private folder "inside" and a file "outside" that a link restored into
// the folder could lead to, on a memory file system where there is one (restored files are
// synced); removed when the fuzzer exits.
class Sandbox {
public:
    Sandbox() {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/restore_fuzz_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
        if (mkdir(Inside().c_str(), 0755) != 0) std::abort();
        const int fd = open(Outside().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || write(fd, kOutsideContent, sizeof kOutsideContent) != sizeof kOutsideContent)
            std::abort();
        close(fd);
        std::unique_ptr<rio_dir> current(OpenCurrentDir());
        top_.reset(current->OpenDir(Common::FileNameFromSystem(path_.c_str()).c_str()));
        folder_.reset(current->OpenDir(Common::FileNameFromSystem(Inside().c_str()).c_str()));
    }
    ~Sandbox() { RemoveDirTree(*top_, false); }

    rio_dir& folder() { return *folder_; }
    std::string Inside() const { return path_ + "/inside"; }
    std::string Outside() const { return path_ + "/outside"; }

    // Nothing but the two entries beside each other, and the outside file as it was.
    bool OutsideUntouched() const {
        if (Names(path_) != std::set<std::string>{"inside", "outside"}) return false;
        struct stat data;
        if (lstat(Outside().c_str(), &data) != 0 || !S_ISREG(data.st_mode) ||
            (data.st_mode & 07777) != 0600 || data.st_size != sizeof kOutsideContent)
            return false;
        char content[sizeof kOutsideContent] = {};
        const int fd = open(Outside().c_str(), O_RDONLY | O_CLOEXEC);
        const bool same = fd >= 0 && read(fd, content, sizeof content) == sizeof content &&
                          std::memcmp(content, kOutsideContent, sizeof content) == 0;
        if (fd >= 0) close(fd);
        return same;
    }

    // After a failure: nothing new, or only the empty directory the restore made.
    bool NothingLeftInside() const {
        const std::set<std::string> names = Names(Inside());
        if (names.empty()) return true;
        struct stat data;
        const std::string entry = Inside() + "/entry";
        return names == std::set<std::string>{"entry"} && lstat(entry.c_str(), &data) == 0 &&
               S_ISDIR(data.st_mode) && Names(entry).empty();
    }

private:
    std::string path_;
    std::unique_ptr<rio_dir> top_;
    std::unique_ptr<rio_dir> folder_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // Unknown entry kinds are reported as assertions; that report would drown the fuzzer's own.
    setenv("VELTRAN_SAFE_ASSERT", "off", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static Sandbox sandbox;
    rio_dir& folder = sandbox.folder();
    FuzzSource source(data + 2, size - 2);
    const int choice = data[1] & 3;
    FuzzCallback callback(choice == 1 ? 0 : 2, data[1] >> 2);
    BackupRequest request{};
    request.code = kIoctlRestore;
    request.source = &source;
    request.callback = choice == 0 ? nullptr : &callback;
    request.flags = data[0];
    request.name = u"entry";
    folder.IOCTL(&request);
    const bool failed = folder.TakeError().Failed();
    if (!sandbox.OutsideUntouched() || (failed && !sandbox.NothingLeftInside())) std::abort();
    RemoveDirTree(folder, true);
    return 0;
}

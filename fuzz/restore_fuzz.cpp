// Restores one entry from fuzzed streams into a private folder, which is emptied after every
// input. The input: one byte of request flags, one byte choosing the callback (bits 0-1: none,
// answer 0 or answer 2; bits 2-7: cancel at that IsCanceled call, 0 never), then pieces of
// {kind: u8, length: u16 little-endian, bytes}; a last piece runs to the end of the input.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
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

// A private folder, on a memory file system where there is one (restored files are synced),
// removed when the fuzzer exits.
class Folder {
public:
    Folder() {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/restore_fuzz_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        std::unique_ptr<rio_dir> current(OpenCurrentDir());
        dir_.reset(current->OpenDir(Common::FileNameFromSystem(pattern.c_str()).c_str()));
    }
    ~Folder() { RemoveDirTree(*dir_, false); }

    rio_dir& dir() { return *dir_; }

private:
    std::unique_ptr<rio_dir> dir_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // Unknown entry kinds are reported as assertions; that report would drown the fuzzer's own.
    setenv("VELTRAN_SAFE_ASSERT", "off", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static Folder private_folder;
    rio_dir& folder = private_folder.dir();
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
    (void)folder.TakeError();
    RemoveDirTree(folder, true);
    return 0;
}

// A directory of real files whose byte-range locks fail with a chosen code: 0x4000E stands for a
// file system without byte-range locks, any other code for a lock that cannot be taken, 0 lets
// the locks through. Every other operation reaches the real file or directory. The code is
// shared by the directory and its files, so that a test can change it between a load and a save.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/file/unix/posix_dir.h"
#include "core/include/file/dir.h"
#include "tests/support/real_files.h"
#include "tests/support/stub_dir.h"

namespace registry_test {

// These wrappers pass calls on to a real file or directory and copy its error into their own
// `error`, where the caller looks. A lock call checks the shared code first; if it is not 0, the
// call fails with that code and the real file is not asked. A file keeps its first error and then
// passes on no more reads, writes, flushes or truncations. The directory wraps the files it hands
// out, including those returned inside a request, so they follow the same code.
class LockRefusingFile : public rio_file {
public:
    using Code = std::shared_ptr<uint32_t>;

    // Takes ownership of `real`. For a file that cannot be written the cast gives null, and the
    // writing methods then pass nothing on.
    LockRefusingFile(ri_file* real, Code code)
        : real_(real), writable_(dynamic_cast<rio_file*>(real)), code_(std::move(code)) {}

    void Read(void* buffer, uint64_t count, uint64_t& read) override {
        // Set first, so the caller gets a defined count when an earlier error blocks the read.
        read = 0;
        if (Ready()) real_->Read(buffer, count, read);
        Take();
    }
    void Write(const void* buffer, uint64_t count, uint64_t& written) override {
        written = 0;
        if (Ready() && writable_ != nullptr) writable_->Write(buffer, count, written);
        Take();
    }
    void Flush() override {
        if (Ready() && writable_ != nullptr) writable_->Flush();
        Take();
    }
    // Moves are passed on even after an error. The argument runs before Kept does, so Kept picks
    // up an error of this very move.
    uint64_t Seek(int64_t position) override { return Kept(real_->Seek(position)); }
    uint64_t Skip(int64_t distance) override { return Kept(real_->Skip(distance)); }
    uint64_t SeekEnd(int64_t distance) override { return Kept(real_->SeekEnd(distance)); }
    void Truncate(uint64_t size) override {
        if (Ready() && writable_ != nullptr) writable_->Truncate(size);
        Take();
    }
    void LockShared(uint64_t offset, uint64_t length, bool wait) override {
        // The code is looked up at the moment of the call, so a change made after opening takes
        // effect on a file already open.
        if (*code_ != 0) return Refuse();
        real_->LockShared(offset, length, wait);
        Take();
    }
    void LockExclusive(uint64_t offset, uint64_t length, bool wait) override {
        if (*code_ != 0) return Refuse();
        // An exclusive lock needs the writable interface, while a shared one is passed on for
        // either kind of file.
        if (writable_ != nullptr) writable_->LockExclusive(offset, length, wait);
        Take();
    }
    uint32_t IOCTL(IoctlRequest* request) override {
        const uint32_t result = real_->IOCTL(request);
        Take();
        return result;
    }

private:
    bool Ready() const { return !error.Failed(); }
    void Take() {
        Common::Error taken = real_->TakeError();
        // The first error stays; later ones from the real file are dropped, so the caller sees the
        // cause and not its aftermath.
        if (taken.Failed() && !error.Failed()) error = taken;
    }
    uint64_t Kept(uint64_t position) {
        Take();
        return position;
    }
    void Refuse() {
        // An error already there wins over the refusal, by the same rule as in Take.
        if (!error.Failed()) error = Common::Error(*code_, COMMON_ERROR_SITE("refuse", "Lock", 1));
    }

    std::unique_ptr<ri_file> real_;
    // The same object as real_, seen as writable; real_ alone owns it.
    rio_file* const writable_;
    // The pointer is fixed, the number behind it is not.
    const Code code_;
};

class LockRefusingDir : public test_support::StubRioDir {
public:
    LockRefusingDir(std::unique_ptr<rio_dir> real, LockRefusingFile::Code code)
        : real_(std::move(real)), code_(std::move(code)) {}
    LockRefusingDir(const std::string& path, LockRefusingFile::Code code)
        : LockRefusingDir(test_support::OpenRealDir(path), std::move(code)) {}
    // For tests that need one code for the whole life of the directory.
    LockRefusingDir(const std::string& path, uint32_t code)
        : LockRefusingDir(path, std::make_shared<uint32_t>(code)) {}

    ri_file* OpenI(const char16_t* name, bool custom_locking) override {
        return Wrap(real_->OpenI(name, custom_locking));
    }
    rio_file* OpenIO(const char16_t* name, bool custom_locking) override {
        return Wrap(real_->OpenIO(name, custom_locking));
    }
    rio_file* Create(const char16_t* name, bool custom_locking,
                     const AccessRights* rights) override {
        return Wrap(real_->Create(name, custom_locking, rights));
    }
    rio_dir* OpenDir(const char16_t* name) override {
        rio_dir* opened = real_->OpenDir(name);
        Take();
        // A subdirectory gets the same shared code, so changing it reaches files opened below as
        // well.
        return opened == nullptr ? nullptr
                                 : new LockRefusingDir(std::unique_ptr<rio_dir>(opened), code_);
    }
    void Remove(const char16_t* name) override {
        real_->Remove(name);
        Take();
    }
    void Rename(const char16_t* from, const char16_t* to) override {
        real_->Rename(from, to);
        Take();
    }
    uint32_t IOCTL(IoctlRequest* request) override {
        const uint32_t result = real_->IOCTL(request);
        Take();
        // These two requests hand back the file in their own struct, not as a return value. It has
        // to be swapped there, or its locks would go straight to the real file. The request's code
        // tells which struct it is, which the cast relies on.
        if (request->code == kIoctlOpenOrCreate) {
            auto* open = static_cast<OpenOrCreateRequest*>(request);
            if (open->file != nullptr) open->file = new LockRefusingFile(open->file, code_);
        } else if (request->code == kIoctlCreateNewFile) {
            auto* create = static_cast<CreateNewFileRequest*>(request);
            if (create->file != nullptr) create->file = new LockRefusingFile(create->file, code_);
        }
        return result;
    }

private:
    template <typename File>
    rio_file* Wrap(File* file) {
        // The error is collected before the null check, because a failed open gives no file and
        // its reason would otherwise be lost.
        Take();
        return file == nullptr ? nullptr : new LockRefusingFile(file, code_);
    }
    // Replaces the old error on each call, unlike the file's Take, so a failed operation does not
    // block or colour the next one.
    void Take() { error = real_->TakeError(); }

    std::unique_ptr<rio_dir> real_;
    const LockRefusingFile::Code code_;
};

}  // namespace registry_test

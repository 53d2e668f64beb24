#include "core/common/registry/file_accessor.h"

#include "core/file/unix/posix_dir.h"
#include "core/include/file/dir.h"

namespace Common::Registry {

namespace {

constexpr char kSource[] = "core/common/registry/file_accessor";
constexpr uint64_t kWholeFile = 0;
constexpr uint32_t kNewFileMode = 0644;
// Until its content is complete: the save then gives it the mode of the file it replaces.
constexpr uint32_t kTempFileMode = 0600;

enum class Identity { Same, Replaced, Missing };

Error EntryStatus(rio_dir& dir, const std::u16string& name, FileStatus& status) {
    EntryStatusRequest entry{};
    entry.code = kIoctlGetFileStatus;
    entry.name = name.c_str();
    dir.IOCTL(&entry);
    Error error = dir.TakeError();
    if (!error.Failed()) status = entry.status;
    return error;
}

// Whether `file` is still the entry `name` of `dir`. Objects that cannot tell (no POSIX file
// or directory) count as the same.
Error CheckIdentity(rio_dir& dir, const std::u16string& name, file_object& file,
                    Identity& identity) {
    identity = Identity::Same;
    FileStatusRequest opened{};
    opened.code = kIoctlGetFileStatus;
    file.IOCTL(&opened);
    Error error = file.TakeError();
    if (error.GetCode() == kFileErrorNotSupported) return Error();
    if (error.Failed()) return error;
    FileStatus entry;
    error = EntryStatus(dir, name, entry);
    if (error.GetCode() == kFileErrorNotFound) {
        identity = Identity::Missing;
        return Error();
    }
    if (error.GetCode() == kFileErrorNotSupported) return Error();
    if (error.Failed()) return error;
    if (entry.device != opened.status.device || entry.inode != opened.status.inode)
        identity = Identity::Replaced;
    return Error();
}

// Called right after a lock was taken on `file`: the failure to take it (a file type without
// locks is used unlocked), else whether the file is still the one at `name`.
Error CheckLocked(rio_dir& dir, const std::u16string& name, file_object& file, Identity& identity) {
    Error error = file.TakeError();
    if (error.Failed() && error.GetCode() != kFileErrorNotSupported) return error;
    return CheckIdentity(dir, name, file, identity);
}

// The directory's error of a failed open, or `fallback` when the open left none.
Error TakeOpenError(rio_dir& dir, const ErrorSite& fallback) {
    Error error = dir.TakeError();
    return error.Failed() ? error : MakeFileError(kFileErrorOpen, fallback);
}

class CommonFileAccessor : public FileAccessor {
public:
    CommonFileAccessor(std::unique_ptr<rio_dir> dir, std::u16string file_name)
        : dir_(std::move(dir)),
          file_name_(std::move(file_name)),
          temp_name_(file_name_ + u".tmp") {}

    Error OpenForRead(std::unique_ptr<ri_file>& file) override {
        for (;;) {
            std::unique_ptr<ri_file> opened(dir_->OpenI(file_name_.c_str(), true));
            if (opened == nullptr || dir_->error.Failed())
                return TakeOpenError(*dir_, COMMON_ERROR_SITE(kSource, "OpenForRead", 23));
            opened->LockShared(kRegistryLockOffset, kRegistryLockLength, true);
            Identity identity;
            Error error = CheckLocked(*dir_, file_name_, *opened, identity);
            if (error.Failed()) return error;
            if (identity == Identity::Missing)
                return MakeFileError(kFileErrorNotFound,
                                     COMMON_ERROR_SITE(kSource, "OpenForRead", 30));
            if (identity == Identity::Same) {
                file = std::move(opened);
                return Error();
            }
        }
    }

    Error OpenForUpdate(std::unique_ptr<rio_file>& file) override {
        for (;;) {
            std::unique_ptr<rio_file> opened(dir_->OpenIO(file_name_.c_str(), true));
            if (opened == nullptr || dir_->error.Failed()) {
                opened.reset();
                Error error = dir_->TakeError();
                if (error.GetCode() != kFileErrorNotFound)
                    return error.Failed()
                               ? error
                               : MakeFileError(kFileErrorOpen,
                                               COMMON_ERROR_SITE(kSource, "OpenForUpdate", 46));
                error = OpenOrCreate(file_name_, opened);
                if (error.Failed()) return error;
            }
            opened->LockExclusive(kRegistryLockOffset, kRegistryLockLength, true);
            Identity identity;
            Error error = CheckLocked(*dir_, file_name_, *opened, identity);
            if (error.Failed()) return error;
            if (identity == Identity::Same) {
                file = std::move(opened);
                return Error();
            }
        }
    }

    Error CreateTemp(std::unique_ptr<rio_file>& file) override {
        for (;;) {
            std::unique_ptr<rio_file> created;
            Error error = CreateNew(temp_name_, created);
            if (error.GetCode() == kFileErrorExists) {
                // A copy that a failed or killed save left is never written again: a descriptor
                // opened on it before would read whatever is written into it later. It goes
                // under its lock, so that a saver still writing it is waited for; anything but
                // a regular file in its place fails the save.
                error = RemoveLocked(temp_name_, kWholeFile, true);
                if (error.Failed()) return error;
                continue;
            }
            if (error.Failed()) return error;
            created->LockExclusive(kRegistryLockOffset, kWholeFile, true);
            Identity identity;
            error = CheckLocked(*dir_, temp_name_, *created, identity);
            if (error.Failed()) {
                created.reset();
                static_cast<void>(RemoveTemp());
                return error;
            }
            if (identity != Identity::Same) continue;
            file = std::move(created);
            return Error();
        }
    }

    Error RemoveTemp() override {
        dir_->Remove(temp_name_.c_str());
        Error error = dir_->TakeError();
        return error.GetCode() == kFileErrorNotFound ? Error() : error;
    }

    Error ReplaceWithTemp() override {
        dir_->Rename(temp_name_.c_str(), file_name_.c_str());
        Error error = dir_->TakeError();
        if (error.Failed()) return error;
        IoctlRequest sync = {kIoctlSyncDir};
        dir_->IOCTL(&sync);
        error = dir_->TakeError();
        return error.GetCode() == kFileErrorNotSupported ? Error() : error;
    }

    Error Remove() override { return RemoveLocked(file_name_, kRegistryLockLength, false); }

    Error GetStatus(FileStatus& status) override { return EntryStatus(*dir_, file_name_, status); }

private:
    // Removes the file `name` while holding the exclusive lock of its first `lock_length` bytes
    // (0: all of it). A missing file is no failure. With `regular_only` a link in its place is
    // not followed and nothing but a regular file is opened (one that went meanwhile is made
    // anew and goes at once).
    Error RemoveLocked(const std::u16string& name, uint64_t lock_length, bool regular_only) {
        for (;;) {
            std::unique_ptr<rio_file> opened;
            if (regular_only) {
                Error error = OpenOrCreate(name, opened);
                if (error.Failed()) return error;
            } else {
                opened.reset(dir_->OpenIO(name.c_str(), true));
            }
            if (opened == nullptr || dir_->error.Failed()) {
                opened.reset();
                Error error = dir_->TakeError();
                if (error.GetCode() == kFileErrorNotFound) return Error();
                return error.Failed() ? error
                                      : MakeFileError(kFileErrorOpen,
                                                      COMMON_ERROR_SITE(kSource, "Remove", 96));
            }
            opened->LockExclusive(kRegistryLockOffset, lock_length, true);
            Identity identity;
            Error error = CheckLocked(*dir_, name, *opened, identity);
            if (error.Failed()) return error;
            if (identity == Identity::Missing) return Error();
            if (identity == Identity::Replaced) continue;
            // The file goes while it is locked; closing it afterwards releases the lock.
            dir_->Remove(name.c_str());
            return dir_->TakeError();
        }
    }

    // Creates `name`, which must not exist, readable and writable by its owner alone.
    Error CreateNew(const std::u16string& name, std::unique_ptr<rio_file>& file) {
        return OpenThrough<CreateNewFileRequest>(kIoctlCreateNewFile, name, kTempFileMode,
                                                 COMMON_ERROR_SITE(kSource, "CreateNew", 197),
                                                 file);
    }

    // Opens `name` for reading and writing, creating it when missing, without truncating it.
    Error OpenOrCreate(const std::u16string& name, std::unique_ptr<rio_file>& file) {
        return OpenThrough<OpenOrCreateRequest>(kIoctlOpenOrCreate, name, kNewFileMode,
                                                COMMON_ERROR_SITE(kSource, "OpenOrCreate", 117),
                                                file);
    }

    // Opens `name` with the directory's request `code`, whose `Request` hands out the file.
    template <typename Request>
    Error OpenThrough(uint64_t code, const std::u16string& name, uint32_t mode,
                      const ErrorSite& site, std::unique_ptr<rio_file>& file) {
        Request request{};
        request.code = code;
        request.name = name.c_str();
        request.mode = mode;
        dir_->IOCTL(&request);
        file.reset(request.file);
        if (file != nullptr && !dir_->error.Failed()) return Error();
        file.reset();
        return TakeOpenError(*dir_, site);
    }

    std::unique_ptr<rio_dir> dir_;
    const std::u16string file_name_;
    const std::u16string temp_name_;
};

}  // namespace

std::unique_ptr<FileAccessor> MakeFileAccessor(std::unique_ptr<rio_dir> dir,
                                               std::u16string file_name) {
    return std::make_unique<CommonFileAccessor>(std::move(dir), std::move(file_name));
}

}  // namespace Common::Registry

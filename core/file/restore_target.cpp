// The item of a restore: its lazy creation, its metadata, and its removal after a failure.
#include <memory>
#include <utility>

#include "core/common/safe_assert.h"
#include "core/file/backup_detail.h"
#include "core/file/restore_processor.h"
#include "core/file/unix/posix_dir.h"
#include "core/file/unix/posix_file.h"

namespace RestoreHelpers {

namespace {

// Permissions of a device node, FIFO or socket whose record does not know its mode; the mode
// bits of "not available" would grant everything, set-user-id included.
constexpr uint32_t kUnknownModeNodePermissions = 0644;

}  // namespace

RestoreTarget::RestoreTarget(ro_dir& output, std::u16string name)
    : output_(output), name_(std::move(name)) {}

RestoreTarget::~RestoreTarget() {
    target_file_.reset();
    if (Created() && created_kind_ != static_cast<int32_t>(kEntryDirectory) && pending.Failed() &&
        !existed_before_) {
        // Best effort: the failure already pending is what the restore reports.
        output_.Remove(name_.c_str());
        static_cast<void>(output_.TakeError());
    }
}

bool RestoreTarget::TakeOverDirError(uint32_t tolerated) {
    pending = output_.TakeError();
    const uint32_t code = pending.GetCode();
    if (code != 0 && code != tolerated) return false;
    pending = Common::Error();
    return true;
}

bool RestoreTarget::IsExistingDirectory() {
    auto* dir = dynamic_cast<i_dir*>(&output_);
    if (dir == nullptr) return false;
    std::unique_ptr<i_dir::iterator> it(dir->GetIterator(name_.c_str()));
    const bool directory = it != nullptr && it->GetKind() == kEntryDirectory;
    static_cast<void>(dir->TakeError());  // an entry that cannot be examined is no directory
    return directory;
}

template <typename Create>
bool RestoreTarget::MayCreate(int32_t kind, Create create) {
    if (created_kind_ == kind) return true;
    if (Created()) {
        pending =
            MakeFileError(kFileErrorCorrupted, COMMON_ERROR_SITE(kBackupSource, "MayCreate", 1090));
        return false;
    }
    if (!create()) return false;
    created_kind_ = kind;
    return true;
}

bool RestoreTarget::MayCreateDir() {
    return MayCreate(kEntryDirectory, [this] {
        output_.CreateDir(name_.c_str(), nullptr);
        // A directory that is there already is used; any other entry of that name, a link to
        // a directory above all, is not.
        if (output_.error.GetCode() == kFileErrorExists) {
            Common::Error exists = output_.TakeError();
            if (!IsExistingDirectory()) {
                pending = exists;
                return false;
            }
        }
        return TakeOverDirError(kFileErrorExists);
    });
}

bool RestoreTarget::MayCreateFile() {
    return MayCreate(kEntryFile, [this] {
        // Never through a link in the item's place, and never into anything but a regular file.
        // A file that is there already is emptied and used; it is never removed.
        CreateRestoredFileRequest request{};
        request.code = kIoctlCreateRestoredFile;
        request.name = name_.c_str();
        output_.IOCTL(&request);
        existed_before_ = request.existed;
        o_file* FileTarget = request.file;
        target_file_.reset(FileTarget);
        const bool result = TakeOverDirError(0);
        COMMON_SAFE_ASSERT((FileTarget != 0) == result, kBackupSource, 964);
        return result;
    });
}

bool RestoreTarget::MayCreateDeviceNode(uint32_t kind, uint32_t mode, uint32_t major,
                                        uint32_t minor) {
    if (mode == kUnixNotAvailable) mode = kUnknownModeNodePermissions;
    return MayCreate(static_cast<int32_t>(kind), [&] {
        output_.CreateDeviceNode(name_.c_str(), kind, mode, major, minor);
        return TakeOverDirError(0);
    });
}

bool RestoreTarget::MayCreateSymLink(const char16_t* target) {
    return MayCreate(kEntrySymLink, [&] {
        output_.CreateSymLink(name_.c_str(), target);
        return TakeOverDirError(0);
    });
}

void RestoreTarget::SetDOSAttributes(uint32_t attributes) {
    output_.SetDOSAttributes(name_.c_str(), attributes);
    TakeOverDirError(kFileErrorNotSupported);
}

void RestoreTarget::SetOwner(uint32_t uid, uint32_t gid) {
    output_.SetUnixOwner(name_.c_str(), uid, gid);
    TakeOverDirError(kFileErrorNotSupported);
}

void RestoreTarget::SetPermissions(uint32_t mode) {
    // All bits set means the mode is not known; it is no mode to apply.
    if (mode == kUnixNotAvailable) return;
    output_.SetUnixPermissions(name_.c_str(), mode);
    TakeOverDirError(kFileErrorNotSupported);
}

void RestoreTarget::SetTimes(uint64_t last_write, uint64_t creation, uint64_t access) {
    if (pending.Failed()) return;
    const uint64_t write_time = last_write != 0 ? last_write : creation;
    const uint64_t access_time = access != 0 ? access : write_time;
    if (target_file_ != nullptr) {
        FileTimesRequest request{};
        request.code = kIoctlSetFileTimes;
        request.modification_time = static_cast<int64_t>(write_time);
        request.creation_time = static_cast<int64_t>(creation);
        request.access_time = static_cast<int64_t>(access_time);
        target_file_->IOCTL(&request);
        pending = target_file_->TakeError();
        return;
    }
    EntryTimesRequest request{};
    request.code = kIoctlSetEntryTimes;
    request.name = name_.c_str();
    request.modification_time = static_cast<int64_t>(write_time);
    request.creation_time = static_cast<int64_t>(creation);
    request.access_time = static_cast<int64_t>(access_time);
    output_.IOCTL(&request);
    TakeOverDirError(kFileErrorNotSupported);
}

}  // namespace RestoreHelpers

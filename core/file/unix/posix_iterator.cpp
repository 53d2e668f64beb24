// The iterators of the POSIX directory: a listing by readdir, and one entry examined by lstat.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir_detail.h"
#include "core/file/unix/posix_error.h"
#include "core/file/unix/posix_identifier.h"
#include "core/file/unix/posix_time.h"

namespace {

uint32_t KindOfMode(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFIFO:
            return kEntryFifo;
        case S_IFCHR:
            return kEntryCharDevice;
        case S_IFDIR:
            return kEntryDirectory;
        case S_IFBLK:
            return kEntryBlockDevice;
        case S_IFLNK:
            return kEntrySymLink;
        case S_IFSOCK:
            return kEntrySocket;
        default:
            // Regular files and unknown formats both end here; mode 0100644, for example, masks to
            // 0100000.
            return kEntryFile;
    }
}

// The kind from a directory entry's type byte, or -1 when the byte says nothing.
int KindOfType(unsigned char type) {
    switch (type) {
        case DT_FIFO:
            return kEntryFifo;
        case DT_CHR:
            return kEntryCharDevice;
        case DT_DIR:
            return kEntryDirectory;
        case DT_BLK:
            return kEntryBlockDevice;
        case DT_REG:
            return kEntryFile;
        case DT_LNK:
            return kEntrySymLink;
        case DT_SOCK:
            return kEntrySocket;
        // DT_UNKNOWN arrives here, since some file systems do not supply the type with the
        // listing; the caller then has to use lstat.
        default:
            return -1;
    }
}

}  // namespace

// Examines the entry with lstat, so a symbolic link is described itself and not its target.
// Success clears `error` and marks stat_data_ as valid; failure sets `error` and withdraws the
// mark, so getters must check `error` before they use stat_data_.
void posix_dir::stat_iterator::DoStat(const std::string& path) {
    if (lstat(path.c_str(), &stat_data_) != 0) {
        error = MakePosixError(kFileErrorRead, 2257, path.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "DoStat", 1611));
        stat_valid_ = false;
        return;
    }
    error = Common::Error();
    stat_valid_ = true;
    // The target read for this entry stays valid until the iterator moves on.
    if (S_ISLNK(stat_data_.st_mode) && link_path_ != path) {
        // A different path invalidates the cached target. In link_state_, 0 means not read yet, 1
        // means link_target_ holds the target and -1 means the read failed.
        link_path_ = path;
        link_state_ = 0;
    }
}

// Has to run before another entry is taken, or the cached name, size and link target of the old
// entry would be returned for the new one.
void posix_dir::stat_iterator::ResetEntry() {
    name_.clear();
    link_target_.clear();
    link_path_.clear();
    stat_valid_ = false;
    link_state_ = 0;
    allocated_size_ = 0;
    allocated_valid_ = false;
}

// The result points into the iterator and is overwritten by its next lstat. It is null when the
// entry could not be examined.
const struct stat* posix_dir::stat_iterator::ListedStatus() {
    StatFile();
    return error.Failed() ? nullptr : &stat_data_;
}

void posix_dir::stat_iterator::AcquireAllocatedSize() {
    if (error.Failed() || allocated_valid_) return;
    StatFile();
    if (error.Failed()) return;
    // st_blocks counts units of 512 bytes whatever the file system's block size is: 8 blocks give
    // 4096 bytes. The result is kept until ResetEntry.
    allocated_size_ = 512 * static_cast<uint64_t>(stat_data_.st_blocks);
    allocated_valid_ = true;
}

// StatFile is the derived class's way of filling stat_data_, and it reports failure through
// `error`. The getters here follow this pattern and return a fallback on failure, so a caller
// tells a real 0 from a failed query by looking at `error`.
uint64_t posix_dir::stat_iterator::GetSize() {
    StatFile();
    return error.Failed() ? 0 : static_cast<uint64_t>(stat_data_.st_size);
}

uint64_t posix_dir::stat_iterator::GetAllocatedSize() {
    AcquireAllocatedSize();
    return error.Failed() ? 0 : allocated_size_;
}

uint32_t posix_dir::stat_iterator::GetKind() {
    StatFile();
    return error.Failed() ? 0 : KindOfMode(stat_data_.st_mode);
}

int64_t posix_dir::stat_iterator::GetModificationTime() {
    StatFile();
    return error.Failed() ? 0 : MillisecondsOf(stat_data_.st_mtim);
}

int64_t posix_dir::stat_iterator::GetChangeTime() {
    StatFile();
    return error.Failed() ? 0 : MillisecondsOf(stat_data_.st_ctim);
}

int64_t posix_dir::stat_iterator::GetAccessTime() {
    StatFile();
    return error.Failed() ? 0 : MillisecondsOf(stat_data_.st_atim);
}

uint32_t posix_dir::stat_iterator::GetUnixMode() {
    StatFile();
    return error.Failed() ? 0xFFFFFFFF : stat_data_.st_mode;
}

uint32_t posix_dir::stat_iterator::GetUid() {
    StatFile();
    // 0 is root's id, so a failure needs a different value.
    return error.Failed() ? 0xFFFFFFFF : stat_data_.st_uid;
}

uint32_t posix_dir::stat_iterator::GetGid() {
    StatFile();
    return error.Failed() ? 0xFFFFFFFF : stat_data_.st_gid;
}

uint32_t posix_dir::stat_iterator::GetLinkCount() {
    StatFile();
    return error.Failed() ? 1 : static_cast<uint32_t>(stat_data_.st_nlink);
}

uint32_t posix_dir::stat_iterator::GetDeviceMajor() {
    StatFile();
    // st_rdev is the device that a device node stands for; st_dev would be the one that holds the
    // node.
    return error.Failed() ? 0 : major(stat_data_.st_rdev);
}

uint32_t posix_dir::stat_iterator::GetDeviceMinor() {
    StatFile();
    return error.Failed() ? 0 : minor(stat_data_.st_rdev);
}

uint64_t posix_dir::stat_iterator::GetInode() {
    StatFile();
    return error.Failed() ? 0 : static_cast<uint64_t>(stat_data_.st_ino);
}

bool posix_dir::stat_iterator::IsHidden() {
    // An iterator in error, including one past the end, counts as hidden.
    if (error.Failed()) return true;
    const char* name = GetSystemName();
    return name == nullptr || name[0] == '.';
}

const char16_t* posix_dir::stat_iterator::GetName() {
    const char* system_name = GetSystemName();
    // Converted on first use and kept, so the returned pointer stays usable until the entry is
    // reset.
    if (name_.empty() && system_name != nullptr) name_ = Common::FileNameFromSystem(system_name);
    return name_.c_str();
}

file_identifier* posix_dir::stat_iterator::GetIdentifier() {
    const char* system_name = GetSystemName();
    if (system_name == nullptr) return nullptr;
    // The count includes the terminating NUL: "a.txt" passes 6 bytes. The caller owns the new
    // identifier.
    return new the_identifier(GetName(), system_name,
                              static_cast<uint32_t>(std::strlen(system_name) + 1));
}

const char16_t* posix_dir::stat_iterator::GetSymLinkTarget() {
    StatFile();
    if (error.Failed() || !S_ISLNK(stat_data_.st_mode)) return nullptr;
    // Both outcomes of an earlier readlink are remembered, so repeated calls for the same entry do
    // not read the link again.
    if (link_state_ == 1) return link_target_.c_str();
    if (link_state_ == -1) return nullptr;
    char buffer[4096];
    // readlink does not terminate its result. Asking for one byte less than the buffer holds keeps
    // buffer[n] within bounds even when n is 4095.
    const ssize_t n = readlink(link_path_.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) {
        link_state_ = -1;
        return nullptr;
    }
    buffer[n] = 0;
    link_target_ = Common::FileNameFromSystem(buffer);
    link_state_ = 1;
    return link_target_.c_str();
}

// Takes over the stream, which the destructor closes. The path gets a trailing slash so that entry
// names can be appended directly: "/tmp" becomes "/tmp/", while "/" stays as it is. The
// constructor already moves to the first entry, so a caller tests `error` before its first Next.
posix_dir::iterator::iterator(const std::string& path, DIR* stream)
    : dir_path_(path.size() == 1 ? path : path + '/'), stream_(stream) {
    Next();
}

posix_dir::iterator::~iterator() { closedir(stream_); }

void posix_dir::iterator::Next() {
    // Nothing moves while `error` is set. This makes the end final, but it also means that a
    // failed lstat of one entry holds up the listing until its error is cleared.
    if (error.Failed()) return;
    ResetEntry();
    for (;;) {
        // readdir64 returns null both at the end and on failure, and leaves errno alone at the
        // end. Without this reset an old errno would turn a normal end into a read error.
        errno = 0;
        entry_ = readdir64(stream_);
        if (entry_ == nullptr) break;
        const char* name = entry_->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) return;
    }
    if (errno != 0) {
        // A listing cut short by a read error must not look complete.
        const int error_number = errno;
        error = MakePathError(kFileErrorRead, 2257, dir_path_.c_str(), nullptr,
                              COMMON_ERROR_SITE(kPosixSource, "Next", 1913));
        // The number was saved beforehand, because building the error may itself change errno.
        error.AddPosixError(error_number);
        return;
    }
    // The normal end is also reported as an error, with the end-of-file code, so loops run until
    // `error` is set.
    error = MakePosixError(kFileErrorEndOfFile, 2226, dir_path_.c_str(), nullptr,
                           COMMON_ERROR_SITE(kPosixSource, "Next", 1915));
}

uint32_t posix_dir::iterator::GetKind() {
    // The type byte from the listing usually answers without a system call. Once the entry has
    // been examined, or when the byte says nothing, the mode from lstat decides.
    if (!error.Failed() && entry_ != nullptr && !stat_valid()) {
        const int kind = KindOfType(entry_->d_type);
        if (kind >= 0) return static_cast<uint32_t>(kind);
    }
    return stat_iterator::GetKind();
}

// Points into the entry returned by readdir64, so it must not be kept across Next.
const char* posix_dir::iterator::GetSystemName() { return entry_ ? entry_->d_name : nullptr; }

void posix_dir::iterator::StatFile() {
    if (error.Failed()) return;
    // Reached when the error that ended the listing has been cleared and a getter is called
    // without an entry.
    if (entry_ == nullptr) {
        error = MakeFileError(kFileErrorRead, COMMON_ERROR_SITE(kPosixSource, "StatFile", 1853));
        return;
    }
    DoStat(dir_path_ + entry_->d_name);
}

void posix_dir::iterator::AcquireAllocatedSize() {
    if (!error.Failed() && entry_ == nullptr) {
        error = MakeFileError(kFileErrorRead,
                              COMMON_ERROR_SITE(kPosixSource, "AcquireAllocatedSize", 1865));
        return;
    }
    stat_iterator::AcquireAllocatedSize();
}

posix_dir::self_iterator::self_iterator(const std::string& path) {
    // "/home/a" gives the name "a". For "/" the part behind the slash is empty, and the name
    // becomes "/" itself.
    const size_t slash = path.rfind('/');
    entry_name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (entry_name_.empty()) entry_name_ = "/";
    DoStat(path);
}

void posix_dir::self_iterator::Next() {
    if (!error.Failed())
        error =
            MakeFileError(kFileErrorNotSupported, COMMON_ERROR_SITE(kPosixSource, "Next", 1936));
}

const char* posix_dir::self_iterator::GetSystemName() { return entry_name_.c_str(); }

void posix_dir::self_iterator::StatFile() {
    // The constructor has already run the only lstat, so getters serve that snapshot. The error
    // below arises only after a failed lstat whose error was cleared.
    if (error.Failed() || stat_valid()) return;
    error =
        MakeFileError(kFileErrorNotSupported, COMMON_ERROR_SITE(kPosixSource, "StatFile", 1947));
}

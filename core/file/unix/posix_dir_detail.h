// The POSIX directory and its iterators, for the files that implement them.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/file/unix/posix_dir.h"
#include "core/file/unix/posix_file.h"
#include "core/file/unix/posix_notification.h"
#include "core/include/file/dir.h"

// The status fields of stat data.
void FillFileStatus(const struct stat& data, FileStatus& status);
// Decides from the status of an opened entry whether it may be used.
using EntryCheck = std::function<bool(const struct stat&)>;

class posix_dir : public rio_dir {
public:
    class stat_iterator;
    class iterator;
    class self_iterator;

    // `path`: absolute, in system bytes, without a trailing '/' except for the root.
    explicit posix_dir(std::string path);
    // A directory object that shares a registration for change notification (one use of it is
    // already counted for the new object).
    posix_dir(std::string path, NotificationRecord* notification);
    // Switches notification off first.
    ~posix_dir() override;

    ri_file* OpenI(const char16_t* name, bool custom_locking) override;
    ri_file* OpenI(i_dir::iterator* at, bool custom_locking) override;
    ri_file* OpenI(file_identifier* id, bool custom_locking) override;
    rio_dir* OpenDir(const char16_t* name) override;
    rio_dir* OpenDir(i_dir::iterator* at) override;
    rio_dir* OpenDir(file_identifier* id) override;
    rio_dir* OpenParentDir(const char16_t*& path) override;
    rio_dir* OpenSpecialDir(int kind) override;
    i_dir::iterator* GetIterator() override;
    i_dir::iterator* GetIterator(const char16_t* name) override;
    i_dir::iterator* GetIterator(file_identifier* id) override;
    i_dir::iterator* GetSelfIterator() override;
    const char16_t* GetPath() override;
    int CompareDir(i_dir* other) override;
    int CompareIdentifiers(file_identifier* a, file_identifier* b) override;
    uint32_t GetCapabilities() override { return 0x83; }
    void GetDriveSize(uint64_t& total, uint64_t& free, uint64_t& available) override;
    bool IsSeparator(char16_t c) override { return c == u'/'; }
    char16_t GetSeparator() override { return u'/'; }
    bool IsCaseSensitive() override { return true; }
    uint32_t IOCTL(IoctlRequest* request) override;
    // A sink registers the directory with the watcher thread, or replaces its sink; null
    // switches notification off.
    void EnableNotification(notification_sink* sink) override;
    // Puts the directory back on the watch list after a reported change.
    void RearmNotification() override;

    rio_file* OpenO(const char16_t* name, bool custom_locking) override;
    rio_file* OpenO(i_dir::iterator* at, bool custom_locking) override;
    rio_file* OpenO(file_identifier* id, bool custom_locking) override;
    rio_file* OpenIO(const char16_t* name, bool custom_locking) override;
    rio_file* OpenIO(i_dir::iterator* at, bool custom_locking) override;
    rio_file* OpenIO(file_identifier* id, bool custom_locking) override;
    rio_file* Create(const char16_t* name, bool custom_locking,
                     const AccessRights* rights) override;

    void Remove(const char16_t* name) override;
    void Rename(const char16_t* from, const char16_t* to) override;
    void CreateDir(const char16_t* name, const AccessRights* rights) override;
    void RemoveDir(const char16_t* name) override;
    void SetAccessRights(const char16_t* name, const AccessRights* rights) override;
    void SetUnixOwner(const char16_t* name, uint32_t uid, uint32_t gid) override;
    void SetUnixPermissions(const char16_t* name, uint32_t mode) override;
    void CreateDeviceNode(const char16_t* name, uint32_t kind, uint32_t permissions, uint32_t major,
                          uint32_t minor) override;
    void CreateHardLink(const char16_t* name, const char16_t* existing) override;
    void CreateSymLink(const char16_t* name, const char16_t* target) override;

    // Opens (and with O_CREAT creates) the file at `path`; without custom locking the file is
    // locked as a whole, shared for reading and exclusive for writing, while it is open. On
    // failure sets this directory's error and returns null. The caller owns the file.
    // With a check, a link in the path's last place is not followed, the open does not block on
    // a FIFO or device, and the file is kept only when `check` accepts the status of the opened
    // descriptor; blocking is then switched back on.
    posix_file* Open(const std::string& path, int flags, bool custom_locking, uint32_t mode,
                     const EntryCheck& check = nullptr);
    // RemoveDirTree of this directory.
    void RemoveTree(bool keep_top);
    // OpenI of a name with such a check.
    ri_file* OpenChecked(const char16_t* name, bool custom_locking, const EntryCheck& check);

private:
    // The path of a name, an iterator's entry or an identifier's entry. Each clears the sticky
    // error and returns false when no path can be built (an unconvertible name, a foreign
    // iterator or identifier); the name form sets no error of its own.
    bool PathOfName(const char16_t* name, std::string& out);
    bool PathOfIterator(i_dir::iterator* at, std::string& out);
    bool PathOfIdentifier(file_identifier* id, std::string& out);
    // The same, setting the opening error when no path can be built.
    bool PathToOpen(const char16_t* name, std::string& out);
    bool PathToOpen(i_dir::iterator* at, std::string& out);
    bool PathToOpen(file_identifier* id, std::string& out);

    template <typename Entry>
    posix_file* OpenEntry(Entry entry, int flags, bool custom_locking);
    // The iterator's entry is opened only while it is the one listed (device and inode): a
    // link or FIFO put in its place since must not be read or written instead.
    posix_file* OpenEntry(i_dir::iterator* at, int flags, bool custom_locking);
    // Turns the opening error of a failed creation into the creation error.
    void ReportCreateFailure();
    template <typename Entry>
    rio_dir* OpenDirAt(Entry entry);
    // Moves the iterator's examination error into this directory; null when there was one.
    i_dir::iterator* TakeSelfIterator(i_dir::iterator* it, const Common::ErrorSite& null_site);

    i_dir::iterator* NewIterator(const std::string& path, DIR* stream);
    i_dir::iterator* NewSelfIterator(const std::string& path);

    uint32_t SetEntryTimes(EntryTimesRequest* request);
    uint32_t CreateRestoredFile(CreateRestoredFileRequest* request);
    uint32_t GetDevice(DeviceRequest* request);
    uint32_t GetFileSystemType(FileSystemTypeRequest* request);
    uint32_t GetEntryStatus(EntryStatusRequest* request);
    uint32_t SyncDir();
    uint32_t OpenOrCreate(OpenOrCreateRequest* request);
    uint32_t CreateNewFile(CreateNewFileRequest* request);

    std::string path_;
    std::u16string path_text_;
    NotificationRecord* notification_ = nullptr;  // null while notification is off
};

// Answers the attribute queries of the current entry from its lstat data.
class posix_dir::stat_iterator : public i_dir::iterator {
public:
    file_identifier* GetIdentifier() override;
    const char16_t* GetName() override;
    uint64_t GetSize() override;
    uint64_t GetAllocatedSize() override;
    uint32_t GetKind() override;
    int64_t GetModificationTime() override;
    int64_t GetChangeTime() override;
    int64_t GetAccessTime() override;
    uint32_t GetUnixMode() override;
    bool IsHidden() override;
    uint32_t GetUid() override;
    uint32_t GetGid() override;
    uint32_t GetLinkCount() override;
    uint32_t GetDeviceMajor() override;
    uint32_t GetDeviceMinor() override;
    uint64_t GetInode() override;
    const char16_t* GetSymLinkTarget() override;

    // The current entry's name in system bytes, or null without an entry.
    virtual const char* GetSystemName() = 0;
    // The lstat data of the current entry, or null when it cannot be examined (the iterator's
    // error says why).
    const struct stat* ListedStatus();
    // Makes sure the stat data describes the current entry.
    virtual void StatFile() = 0;
    virtual void AcquireAllocatedSize();

protected:
    // The one lstat of both iterators.
    void DoStat(const std::string& path);
    // Empties the caches of the current entry.
    void ResetEntry();
    bool stat_valid() const { return stat_valid_; }
    const struct stat& stat_data() const { return stat_data_; }

private:
    std::u16string name_;
    std::u16string link_target_;
    bool stat_valid_ = false;
    struct stat stat_data_ = {};
    std::string link_path_;
    int link_state_ = 0;  // 0: the link's target not read yet, 1: read, -1: reading failed
    uint64_t allocated_size_ = 0;
    bool allocated_valid_ = false;
};

// Lists a directory's entries with readdir; "." and ".." are never reported.
class posix_dir::iterator : public posix_dir::stat_iterator {
public:
    // Takes over `stream`; ends on the first entry, or with the end error when there is none.
    iterator(const std::string& path, DIR* stream);
    ~iterator() override;

    void Next() override;
    uint32_t GetKind() override;
    const char* GetSystemName() override;
    void StatFile() override;
    void AcquireAllocatedSize() override;

private:
    std::string dir_path_;  // with a '/' appended unless it is the root
    DIR* stream_;
    struct dirent64* entry_ = nullptr;
};

// Stands on one entry (or on the directory itself), examined once at construction.
class posix_dir::self_iterator : public posix_dir::stat_iterator {
public:
    explicit self_iterator(const std::string& path);

    void Next() override;
    const char* GetSystemName() override;
    void StatFile() override;

private:
    std::string entry_name_;  // after the last '/', or "/" when that is empty
};

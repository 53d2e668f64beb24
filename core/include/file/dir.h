// The directory interfaces: directories, their iterators and entry identifiers.
//
// Names are zero-terminated UTF-16, relative to the directory. Every object returned by an
// Open..., Create, GetIterator, GetSelfIterator, GetIdentifier, Clone or ResolveSymLinks call
// belongs to the caller, who deletes it. The defaults of the directory interfaces always store
// their error, replacing one that was there.
#pragma once

#include <cstdint>
#include <utility>

#include "core/include/file/file.h"

// Entry kinds (GetKind, CreateDeviceNode); kinds from kFirstDirectoryLikeKind on are
// directory-like.
constexpr uint32_t kEntryFile = 0;
constexpr uint32_t kEntryCharDevice = 1;
constexpr uint32_t kEntryBlockDevice = 2;
constexpr uint32_t kEntryFifo = 3;
constexpr uint32_t kEntrySocket = 4;
constexpr uint32_t kEntrySymLink = 5;
constexpr uint32_t kEntryDirectory = 128;
constexpr uint32_t kFirstDirectoryLikeKind = 128;

// The POSIX implementation reads only `mode`.
struct AccessRights {
    uint32_t reserved;
    uint32_t mode;
};

// The receiver of directory change notifications.
class notification_sink;
class rio_dir;

class file_identifier {
public:
    virtual ~file_identifier() = default;
    // A new identifier for the same entry, owned by the caller.
    virtual file_identifier* Clone() = 0;
};

class i_dir : public virtual file_object {
public:
    class iterator;

    virtual i_file* OpenI(const char16_t* name, bool custom_locking) = 0;
    virtual i_file* OpenI(iterator* at, bool custom_locking) = 0;
    virtual i_file* OpenI(file_identifier* id, bool custom_locking) = 0;
    virtual i_dir* OpenDir(const char16_t* name) = 0;
    virtual i_dir* OpenDir(iterator* at) = 0;
    virtual i_dir* OpenDir(file_identifier* id) = 0;
    // Opens the directory holding the path's last component and advances `path` to it.
    virtual i_dir* OpenParentDir(const char16_t*& path) = 0;
    // A writable object for the same directory, or null when it cannot be written.
    virtual rio_dir* OpenWritableDir() { return nullptr; }
    virtual i_dir* OpenSpecialDir(int /*kind*/) {
        error = MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE("core/include/file/dir", "OpenSpecialDir", 172));
        return nullptr;
    }
    virtual iterator* GetIterator() = 0;
    virtual iterator* GetIterator(const char16_t* name) = 0;
    virtual iterator* GetIterator(file_identifier* id) = 0;
    virtual iterator* GetSelfIterator() = 0;
    // The directory's path ending with the separator, or null.
    virtual const char16_t* GetPath() { return nullptr; }
    // 0: the same directory; 1: `other` lies below this one; 2: otherwise.
    virtual int CompareDir(i_dir* other) = 0;
    virtual int CompareIdentifiers(file_identifier* a, file_identifier* b) = 0;
    virtual uint32_t GetCapabilities() { return 0x89; }
    virtual void GetDriveSize(uint64_t& total, uint64_t& free_bytes, uint64_t& available);
    virtual void GetVolumeLabel(char16_t* label, uint32_t capacity);
    virtual bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }
    virtual char16_t GetSeparator() { return u'\\'; }
    virtual bool IsCaseSensitive() { return false; }
    uint32_t IOCTL(IoctlRequest* /*request*/) override {
        error = MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE("core/include/file/dir", "IOCTL", 188));
        return 0;
    }
    virtual void EnableNotification(notification_sink* /*sink*/) {
        error = MakeFileError(kFileErrorNotSupported, COMMON_ERROR_SITE("core/include/file/dir",
                                                                        "EnableNotification", 190));
    }
    virtual void RearmNotification() {}
    // The default resolves nothing: a new object for this directory and a clone of `id`.
    virtual std::pair<i_dir*, file_identifier*> ResolveSymLinks(file_identifier* id);
    virtual uint64_t Reserved26() { return 0; }
    virtual std::pair<uint64_t, uint64_t> Reserved27() { return {0, 0}; }
    virtual uint64_t Reserved28() { return 0; }
    ~i_dir() override = default;
};

// Times are milliseconds since 1970-01-01 UTC.
class i_dir::iterator : public virtual file_object {
public:
    ~iterator() override = default;
    // At the end the sticky error becomes the end-of-file error.
    virtual void Next() = 0;
    virtual file_identifier* GetIdentifier() = 0;
    // Valid until the next Next.
    virtual const char16_t* GetName() = 0;
    virtual const char16_t* Reserved5() { return nullptr; }
    virtual const char16_t* Reserved6() { return GetName(); }
    virtual const void* Reserved7() { return nullptr; }
    virtual uint64_t GetSize() = 0;
    virtual uint64_t GetAllocatedSize() { return GetSize(); }
    virtual uint32_t GetKind() = 0;
    virtual int64_t GetModificationTime() { return 0; }
    virtual int64_t GetChangeTime() { return 0; }
    virtual int64_t GetCreationTime() { return 0; }
    virtual int64_t GetAccessTime() { return 0; }
    virtual uint32_t GetDOSAttributes() { return 0xFFFFFFFF; }
    virtual uint32_t GetUnixMode() { return 0xFFFFFFFF; }
    virtual bool IsHidden() { return false; }
    virtual uint32_t GetUid() { return 0xFFFFFFFF; }
    virtual uint32_t GetGid() { return 0xFFFFFFFF; }
    virtual uint32_t Reserved20() { return 0; }
    virtual uint32_t GetLinkCount() { return 1; }
    virtual uint32_t GetDeviceMajor() { return 0; }
    virtual uint32_t GetDeviceMinor() { return 0; }
    virtual uint32_t Reserved24() { return 1; }
    virtual uint64_t GetInode() { return 0; }
    virtual const char16_t* GetSymLinkTarget() { return nullptr; }
};

// Opens si_file members and si_dir subdirectories.
class si_dir : public i_dir {
public:
    si_file* OpenI(const char16_t* name, bool custom_locking) override = 0;
    si_file* OpenI(iterator* at, bool custom_locking) override = 0;
    si_file* OpenI(file_identifier* id, bool custom_locking) override = 0;
    si_dir* OpenDir(const char16_t* name) override = 0;
    si_dir* OpenDir(iterator* at) override = 0;
    si_dir* OpenDir(file_identifier* id) override = 0;
    si_dir* OpenParentDir(const char16_t*& path) override = 0;
    si_dir* OpenSpecialDir(int /*kind*/) override {
        error = MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE("core/include/file/dir", "OpenSpecialDir", 270));
        return nullptr;
    }
};

// Opens ri_file members and ri_dir subdirectories.
class ri_dir : public si_dir {
public:
    ri_file* OpenI(const char16_t* name, bool custom_locking) override = 0;
    ri_file* OpenI(iterator* at, bool custom_locking) override = 0;
    ri_file* OpenI(file_identifier* id, bool custom_locking) override = 0;
    ri_dir* OpenDir(const char16_t* name) override = 0;
    ri_dir* OpenDir(iterator* at) override = 0;
    ri_dir* OpenDir(file_identifier* id) override = 0;
    ri_dir* OpenParentDir(const char16_t*& path) override = 0;
    ri_dir* OpenSpecialDir(int /*kind*/) override {
        error = MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE("core/include/file/dir", "OpenSpecialDir", 284));
        return nullptr;
    }
};

class o_dir : public virtual file_object {
public:
    virtual o_file* OpenO(const char16_t* name, bool custom_locking) = 0;
    virtual void Remove(const char16_t* name) = 0;
    virtual void Rename(const char16_t* from, const char16_t* to) = 0;
    virtual void CreateHardLink(const char16_t* /*name*/, const char16_t* /*existing*/) {
        error = MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE("core/include/file/dir", "CreateHardLink", 212));
    }
    virtual void CreateSymLink(const char16_t* /*name*/, const char16_t* /*target*/) {
        error = MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE("core/include/file/dir", "CreateSymLink", 217));
    }
    virtual void CreateDir(const char16_t* name, const AccessRights* rights) = 0;
    virtual void RemoveDir(const char16_t* name) = 0;
    virtual void SetAccessRights(const char16_t* /*name*/, const AccessRights* /*rights*/) {
        error = MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE("core/include/file/dir", "SetAccessRights", 223));
    }
    virtual void SetDOSAttributes(const char16_t* /*name*/, uint32_t /*attributes*/) {
        error = MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE("core/include/file/dir", "SetDOSAttributes", 226));
    }
    virtual void SetUnixPermissions(const char16_t* /*name*/, uint32_t /*mode*/) {
        error = MakeFileError(kFileErrorNotSupported, COMMON_ERROR_SITE("core/include/file/dir",
                                                                        "SetUnixPermissions", 229));
    }
    virtual void SetUnixOwner(const char16_t* /*name*/, uint32_t /*uid*/, uint32_t /*gid*/) {
        error = MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE("core/include/file/dir", "SetUnixOwner", 232));
    }
    virtual void CreateDeviceNode(const char16_t* /*name*/, uint32_t /*kind*/,
                                  uint32_t /*permissions*/, uint32_t /*major*/,
                                  uint32_t /*minor*/) {
        error = MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE("core/include/file/dir", "CreateDeviceNode", 237));
    }
    uint32_t IOCTL(IoctlRequest* /*request*/) override {
        error = MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE("core/include/file/dir", "IOCTL", 238));
        return 0;
    }
    virtual o_file* Create(const char16_t* name, bool custom_locking,
                           const AccessRights* rights) = 0;
    virtual o_dir* OpenDir(const char16_t* name) = 0;
    virtual o_dir* OpenParentDir(const char16_t*& path) = 0;
    ~o_dir() override = default;
};

class ro_dir : public o_dir {};

// Opens ri_file members for input, rio_file members for output and update, rio_dir
// subdirectories. OpenDir (name), OpenParentDir and Create answer both the input and the output
// side; a writable directory is the same directory opened again.
class rio_dir : public ri_dir, public ro_dir {
public:
    rio_dir* OpenDir(const char16_t* name) override = 0;
    rio_dir* OpenDir(iterator* at) override = 0;
    rio_dir* OpenDir(file_identifier* id) override = 0;
    rio_dir* OpenParentDir(const char16_t*& path) override = 0;
    rio_dir* OpenWritableDir() override { return OpenDir(u"."); }
    rio_dir* OpenSpecialDir(int /*kind*/) override {
        error = MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE("core/include/file/dir", "OpenSpecialDir", 328));
        return nullptr;
    }
    uint32_t IOCTL(IoctlRequest* /*request*/) override {
        error = MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE("core/include/file/dir", "IOCTL", 188));
        return 0;
    }
    rio_file* OpenO(const char16_t* name, bool custom_locking) override = 0;
    virtual rio_file* OpenO(iterator* at, bool custom_locking) = 0;
    virtual rio_file* OpenO(file_identifier* id, bool custom_locking) = 0;
    virtual rio_file* OpenIO(const char16_t* name, bool custom_locking) = 0;
    virtual rio_file* OpenIO(iterator* at, bool custom_locking) = 0;
    virtual rio_file* OpenIO(file_identifier* id, bool custom_locking) = 0;
    rio_file* Create(const char16_t* name, bool custom_locking,
                     const AccessRights* rights) override = 0;
};

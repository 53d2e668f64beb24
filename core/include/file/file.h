// The file-object interfaces: every file of the system is reached through these classes.
//
// Objects never throw. Each carries one sticky error: an operation that fails stores its error
// there and the caller reads it after the call. While it is set, the file operations (Read,
// Write, Flush, Truncate, the locks, IOCTL) return at once with nothing done.
#pragma once

#include <cstdint>

#include "core/common/error.h"

// Error codes of the file layer (facility 4).
constexpr uint32_t kFileErrorRead = 0x40001;
constexpr uint32_t kFileErrorEndOfFile = 0x40002;
constexpr uint32_t kFileErrorWrite = 0x40003;
constexpr uint32_t kFileErrorDiskFull = 0x40004;
constexpr uint32_t kFileErrorSeek = 0x40005;
constexpr uint32_t kFileErrorNoMemory = 0x40006;
constexpr uint32_t kFileErrorOpen = 0x40007;
constexpr uint32_t kFileErrorDelete = 0x40008;
constexpr uint32_t kFileErrorRename = 0x40009;
constexpr uint32_t kFileErrorCreate = 0x4000A;
constexpr uint32_t kFileErrorNotReady = 0x4000B;
constexpr uint32_t kFileErrorReadOnly = 0x4000C;
constexpr uint32_t kFileErrorCorrupted = 0x4000D;
constexpr uint32_t kFileErrorNotSupported = 0x4000E;
constexpr uint32_t kFileErrorCanceled = 0x4000F;
constexpr uint32_t kFileErrorBusy = 0x40010;
constexpr uint32_t kFileErrorNotFound = 0x40011;
constexpr uint32_t kFileErrorNotLastVolume = 0x40012;
constexpr uint32_t kFileErrorExists = 0x40013;
constexpr uint32_t kFileErrorAccessDenied = 0x40014;
constexpr uint32_t kFileErrorDisconnected = 0x40015;
constexpr uint32_t kFileErrorTimedOut = 0x40016;
constexpr uint32_t kFileErrorLock = 0x40017;
constexpr uint32_t kFileErrorBackup = 0x40019;
constexpr uint32_t kFileErrorRestore = 0x4001A;
constexpr uint32_t kFileErrorSecurity = 0x40023;
constexpr uint32_t kFileErrorPipeClosed = 0x40027;

// An error of the file layer carrying the catalog message that its sites pass for that code
// (a code-only record for the codes that no site raises).
Common::Error MakeFileError(uint32_t code, const Common::ErrorSite& site) noexcept;

// An IOCTL request record: the request code first, the request's own fields after it. The code
// is four ASCII letters, the first in the lowest byte.
struct IoctlRequest {
    uint64_t code;
};

constexpr uint64_t MakeIoctlCode(char a, char b, char c, char d) {
    return static_cast<uint64_t>(static_cast<unsigned char>(a)) |
           static_cast<uint64_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<uint64_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<uint64_t>(static_cast<unsigned char>(d)) << 24;
}

// "GUFL": read the file-attribute flags; the answer arrives in the low 32 bits of `flags`.
constexpr uint64_t kIoctlGetFileFlags = MakeIoctlCode('G', 'U', 'F', 'L');
struct FileFlagsRequest : IoctlRequest {
    uint64_t flags;
};

class file_object {
public:
    virtual ~file_object();
    // Default: returns the code of a set sticky error; otherwise reports "not supported".
    virtual uint32_t IOCTL(IoctlRequest* request);

    // Moves the sticky error out; the object is left with the empty error.
    Common::Error TakeError() noexcept;

    // The sticky error: set when its head exists and the head's code is not 0.
    Common::Error error;

protected:
    file_object() = default;
    file_object(const file_object&) = delete;
    file_object& operator=(const file_object&) = delete;
};

class i_file : public virtual file_object {
public:
    // Reads up to `count` bytes; stops early only at the end of the data or on failure.
    virtual void Read(void* buffer, uint64_t count, uint64_t& read) = 0;
    ~i_file() override = default;
};

class o_file : public virtual file_object {
public:
    virtual void Write(const void* buffer, uint64_t count, uint64_t& written) = 0;
    virtual void Flush() {}
    ~o_file() override = default;
};

class sized_file : public virtual file_object {
public:
    virtual void Rewind() = 0;
    virtual uint64_t Size() = 0;
    ~sized_file() override = default;
};

class si_file : public i_file, public virtual sized_file {};

class raccess_file : public virtual sized_file {
public:
    void Rewind() override { Seek(0); }
    // Measured by moving to the end and back.
    uint64_t Size() override {
        const int64_t position = static_cast<int64_t>(Skip(0));
        const uint64_t size = SeekEnd(0);
        Seek(position);
        return size;
    }
    // Each returns the new position, counted from the start of the file.
    virtual uint64_t Seek(int64_t position) = 0;
    virtual uint64_t Skip(int64_t distance) = 0;
    virtual uint64_t SeekEnd(int64_t distance) = 0;
    virtual void Unlock(uint64_t /*offset*/, uint64_t /*length*/) {
        if (!error.Failed())
            error = MakeFileError(kFileErrorNotSupported,
                                  COMMON_ERROR_SITE("core/include/file/file", "Unlock", 79));
    }
};

// A lock covers `length` bytes from `offset`; length 0 reaches to the end, whatever the size.
class ri_file : public si_file, public virtual raccess_file {
public:
    virtual void LockShared(uint64_t /*offset*/, uint64_t /*length*/, bool /*wait*/) {
        if (!error.Failed())
            error = MakeFileError(kFileErrorNotSupported,
                                  COMMON_ERROR_SITE("core/include/file/file", "LockShared", 94));
    }
};

class ro_file : public o_file, public virtual raccess_file {
public:
    virtual void Truncate(uint64_t size) = 0;
    virtual void LockExclusive(uint64_t /*offset*/, uint64_t /*length*/, bool /*wait*/) {
        if (!error.Failed())
            error =
                MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE("core/include/file/file", "LockExclusive", 105));
    }
};

class rio_file : public ri_file, public ro_file {};

// Reads exactly `count` bytes: a short read becomes the end-of-file error, unless the file
// already reports an error of its own. True when all bytes arrived.
inline bool Read(i_file& file, void* buffer, uint64_t count) {
    uint64_t read = 0;
    file.Read(buffer, count, read);
    if (file.error.Failed()) return false;
    if (read < count) {
        file.error = MakeFileError(kFileErrorEndOfFile,
                                   COMMON_ERROR_SITE("core/include/file/file", "Read", 27));
        return false;
    }
    return true;
}

// Writes exactly `count` bytes: a short write means a full disk (implementations stop without
// an error of their own there). True when all bytes were written.
inline bool Write(o_file& file, const void* buffer, uint64_t count) {
    uint64_t written = 0;
    file.Write(buffer, count, written);
    if (file.error.Failed()) return false;
    if (written < count) {
        file.error = MakeFileError(kFileErrorDiskFull,
                                   COMMON_ERROR_SITE("core/include/file/file", "Write", 41));
        return false;
    }
    return true;
}

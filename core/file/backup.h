// Backup streams: an entry of a directory leaves as an ordered series of typed streams and comes
// back from one. A directory runs both through its IOCTL ("BKUP" backs up, "RSTR" restores); the
// caller supplies the sink or the source, and optionally a callback.
//
// Everything inside a stream is fixed here and binds every sink and source: little-endian,
// unaligned. How a sink frames the kind and length of the streams is the sink's business.
#pragma once

#include <cstdint>

#include "core/common/error.h"
#include "core/include/file/dir.h"

constexpr uint64_t kIoctlBackup = MakeIoctlCode('B', 'K', 'U', 'P');
constexpr uint64_t kIoctlRestore = MakeIoctlCode('R', 'S', 'T', 'R');

// Request flags.
constexpr uint32_t kBackupIgnoreTimes = 2;  // restore: leave the times as the system sets them
constexpr uint32_t kBackupNoFileData = 4;   // backup: no data stream
constexpr uint32_t kBackupDataOnly = 8;     // backup: no attribute, time or Unix-entry streams

// Stream kinds.
constexpr int kStreamAttributes = 1;          // u32 DOS-style attribute bits
constexpr int kStreamWindowsBackup = 2;       // Windows backup stream records
constexpr int kStreamNoContent = 3;           // refused before the entry exists
constexpr int kStreamData = 4;                // the file's bytes
constexpr int kStreamTimes = 5;               // u64 last-write, u64 creation (ms since 1970)
constexpr int kStreamUnixEntry = 6;           // the Unix entry record
constexpr int kStreamExtendedAttributes = 7;  // one extended-attribute record per chunk
constexpr int kStreamFileFlags = 8;           // u32 file-attribute flags

constexpr uint32_t kDosAttributeDirectory = 0x10;

// An entry kind of the Unix entry record that other systems write for a regular file.
constexpr uint32_t kUnixEntryFileAlternate = 6;

// The Unix entry record: a 20-byte header {size, kind, uid, gid, mode}, then for devices the u32
// major and minor numbers, for links a u16 length n and n UTF-16 units with a zero unit.
constexpr uint32_t kUnixRecordHeaderSize = 20;
constexpr uint32_t kUnixDeviceRecordSize = 28;
constexpr uint32_t kUnixLinkRecordBaseSize = 24;
constexpr uint32_t kUnixLinkMaxUnits = 0xFFFF;
constexpr uint32_t kUnixRecordMaxSize = kUnixLinkRecordBaseSize + 2 * kUnixLinkMaxUnits;
constexpr uint32_t kUnixNotAvailable = 0xFFFFFFFF;  // uid, gid or mode not known

// The extended-attribute record: u16 name size m (with its NUL), u64 value size v, the name,
// the value. The limits are the system's.
constexpr uint32_t kXattrRecordHeaderSize = 10;
constexpr uint32_t kXattrMaxNameLength = 255;  // without the NUL
constexpr uint64_t kXattrMaxValueSize = 65536;

// Data travels in chunks of at most this size.
constexpr uint64_t kBackupChunkSize = 0x4000;

// One chunk buffer: `length` bytes of data from `offset` on inside `buffer`.
class raw_data {
public:
    explicit raw_data(uint64_t size);
    virtual ~raw_data();
    raw_data(const raw_data&) = delete;
    raw_data& operator=(const raw_data&) = delete;

    unsigned char* Data() { return buffer + offset; }

    unsigned char* buffer;
    uint64_t length;
    uint64_t offset;
};

class BackupChunkAllocator {
public:
    // A new chunk whose length is `size`, owned by the caller.
    raw_data* AllocateChunk(uint64_t size) const { return new raw_data(size); }
};

// One open stream; deleting it ends the stream.
class BackupStream {
public:
    virtual ~BackupStream() = default;
    // Writes one chunk; may take it over by setting the pointer to null, otherwise the caller
    // deletes it. A failure is left in `error`.
    virtual void Write(raw_data** chunk) = 0;

    Common::Error error;
    BackupChunkAllocator allocator;
};

class BackupSink : public virtual file_object {
public:
    // The stream belongs to the caller. Null when it cannot be begun; the sink's error says why.
    virtual BackupStream* BeginStream(int kind) = 0;
};

// Hands out the pieces of the streams in order, each as a reader of its bytes that the restore
// deletes after use; null when there are no more. A stream may come in several pieces, cut
// anywhere: consecutive pieces of one kind are one stream.
class RestoreSource {
public:
    virtual ~RestoreSource() = default;
    virtual si_file* NextChunk(uint8_t& kind) = 0;
};

class BackupCallback {
public:
    virtual ~BackupCallback() = default;
    // Progress of the data stream being copied.
    virtual void Progress(uint64_t bytes) = 0;
    // True asks the running operation to stop.
    virtual bool IsCanceled() = 0;
    // The answer to a failed security step of a restore: 2 accepts the entry as it is, 0 (and
    // any other answer) fails the restore.
    virtual int Ask(const Common::Error& error, const char16_t* path) = 0;
};

// The argument of IOCTL for "BKUP" and "RSTR"; the result is the directory's sticky error.
struct BackupRequest : IoctlRequest {
    union {
        BackupSink* sink;       // "BKUP"; null makes the backup fail
        RestoreSource* source;  // "RSTR"
    };
    BackupCallback* callback;  // or null
    uint32_t flags;
    union {
        file_identifier* entry;  // "BKUP": the entry, or null for the directory itself
        const char16_t* name;    // "RSTR": the entry to create in the directory
    };
};

// Writes one entry's common streams (1, 4, 5, 6) to the request's sink. The outer form opens
// the entry (`entry` null: the directory itself) and wraps a failure into "Error occurred while
// backing up." naming the directory and the entry; the inner form writes from an iterator and
// an open file (null: no data stream).
Common::Error CommonBackupFile(i_dir& dir, file_identifier* entry, const BackupRequest& request);
Common::Error CommonBackupFile(i_file* file, i_dir::iterator* it, const BackupRequest& request);

// Copies `file` into `stream` in chunks, reporting progress and honouring a cancel request.
Common::Error BackupPlainStream(i_file& file, BackupStream& stream, const BackupRequest& request);

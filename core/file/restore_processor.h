// Restore processing: one directory entry is recreated from the typed backup streams. The entry
// is created lazily, by the first stream that tells what it is; attributes, times, owner and
// permissions are applied after the last stream. An entry that ends in failure is removed again,
// unless it is a directory or existed before the restore.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/common/error.h"
#include "core/file/backup.h"

namespace RestoreHelpers {

// The item being restored and the error of its creation and metadata.
class RestoreTarget {
public:
    RestoreTarget(ro_dir& output, std::u16string name);
    // Closes the target file, then removes a created non-directory item whose restore failed.
    ~RestoreTarget();
    RestoreTarget(const RestoreTarget&) = delete;
    RestoreTarget& operator=(const RestoreTarget&) = delete;

    // Each creates the item when nothing exists yet, accepts an item of the same kind, and
    // fails with "The file is corrupted." on an item of another kind. An entry found on disk is
    // used only as a directory that is one, or as a regular file that is one; never through a
    // link. False leaves the error pending.
    bool MayCreateDir();
    bool MayCreateFile();
    bool MayCreateDeviceNode(uint32_t kind, uint32_t mode, uint32_t major, uint32_t minor);
    bool MayCreateSymLink(const char16_t* target);

    // The metadata setters; "not supported" is tolerated.
    void SetDOSAttributes(uint32_t attributes);
    void SetOwner(uint32_t uid, uint32_t gid);
    void SetPermissions(uint32_t mode);
    void SetTimes(uint64_t last_write, uint64_t creation, uint64_t access = 0);

    bool Created() const { return created_kind_ >= 0; }
    o_file* TargetFile() const { return target_file_.get(); }
    ro_dir& Output() const { return output_; }
    const std::u16string& Name() const { return name_; }
    // Failed when the item's creation or metadata failed; the restore loop stops then.
    Common::Error pending;

private:
    template <typename Create>
    bool MayCreate(int32_t kind, Create create);
    // Moves the directory's error into `pending`; true when it is clear or `tolerated`.
    bool TakeOverDirError(uint32_t tolerated);
    // True when the item's name is a directory, not a link to one.
    bool IsExistingDirectory();

    int32_t created_kind_ = -1;
    ro_dir& output_;
    std::u16string name_;
    std::unique_ptr<o_file> target_file_;
    bool existed_before_ = false;
};

class RestoreChunkProcessor {
public:
    virtual ~RestoreChunkProcessor() = default;
};

class CommonRestoreChunkProcessor : public RestoreChunkProcessor {
public:
    CommonRestoreChunkProcessor(ro_dir& output, std::u16string name);
    ~CommonRestoreChunkProcessor() override = default;

    // Handles one stream, read across all of its pieces; setting `reader` to null takes it
    // over. Streams of records may hold several; the last one counts.
    virtual Common::Error ProcessChunk(uint8_t kind, si_file*& reader,
                                       const BackupRequest& request);
    // The main loop over the source's pieces, then the final metadata.
    virtual Common::Error DoRestore(const BackupRequest& request);

    // The 20-byte header of a Windows backup stream record.
    struct WinntStreamHeader {
        uint32_t id;
        uint32_t attributes;
        uint64_t size;
        uint32_t name_size;
    };
    // First chance at each record of a Windows backup stream; "not supported" hands the record
    // to the common handling.
    virtual Common::Error ProcessWinntStream(si_file& reader, const WinntStreamHeader& header,
                                             BackupCallback* callback);

private:
    Common::Error ProcessUnixEntries(si_file& reader);
    // One Unix entry record whose 20-byte header has been read.
    Common::Error ProcessUnixEntry(si_file& reader, const unsigned char* header);
    // Asks the callback about the failed metadata step in `pending`; 2 accepts the item.
    int Ask4SecurityWriting(const BackupRequest& request);

    uint64_t last_write_time_ = 0;
    uint64_t creation_time_ = 0;
    int32_t attributes_ = -1;
    struct UnixHeader {
        uint32_t size = 0;  // 0: no record
        uint32_t kind = 0;
        uint32_t uid = 0;
        uint32_t gid = 0;
        uint32_t mode = 0;
    } unix_;
    std::unique_ptr<RestoreTarget> target_;
};

}  // namespace RestoreHelpers

// Copies up to `maximum` bytes of the reader into the output.
Common::Error RestorePlainStream(si_file& reader, o_file& output, int64_t maximum,
                                 BackupCallback* callback);

// Writes the data and sparse blocks of a Windows backup stream into the output, leaving holes
// where the stream has none; other records are skipped.
Common::Error RestoreWindowsStream(RestoreHelpers::CommonRestoreChunkProcessor& processor,
                                   si_file& reader, ro_file& output, BackupCallback* callback);

// The restore loop: each stream piece tells what the item is or carries its data or metadata.
#include "core/file/restore_processor.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/common/byte_order.h"
#include "core/common/safe_assert.h"
#include "core/file/backup_detail.h"
#include "core/file/restore_pieces.h"

namespace RestoreHelpers {

namespace {

constexpr uint32_t kSetIdBits = 06000;  // set-user-id and set-group-id

Common::Error Corrupted(const Common::ErrorSite& site) {
    return MakeFileError(kFileErrorCorrupted, site);
}

// Reads the records of `size` bytes of a stream that holds one or more, calling `each` after
// each one until the stream ends or `each` returns false. The first record must be there
// whole, as must any record begun. The result is the reader's error.
template <typename Each>
Common::Error ForEachRecord(si_file& reader, unsigned char* record, uint64_t size, Each each) {
    if (!Read(reader, record, size)) return reader.TakeError();
    while (each()) {
        uint64_t read = 0;
        // One byte is probed first to tell the two endings apart: no byte means the stream ended
        // between records, while a byte without the rest is a record cut short. A 20-byte record
        // is read as 1 and then 19.
        reader.Read(record, 1, read);
        if (read == 0 || !Read(reader, record + 1, size - 1)) break;
    }
    return reader.TakeError();
}

}  // namespace

CommonRestoreChunkProcessor::CommonRestoreChunkProcessor(ro_dir& output, std::u16string name)
    : target_(std::make_unique<RestoreTarget>(output, std::move(name))) {}

Common::Error CommonRestoreChunkProcessor::ProcessWinntStream(si_file& /*reader*/,
                                                              const WinntStreamHeader& /*header*/,
                                                              BackupCallback* /*callback*/) {
    return MakeFileError(kFileErrorNotSupported,
                         COMMON_ERROR_SITE(kBackupSource, "ProcessWinntStream", 1328));
}

Common::Error CommonRestoreChunkProcessor::ProcessUnixEntries(si_file& reader) {
    unsigned char header[kUnixRecordHeaderSize];
    Common::Error result;
    Common::Error read = ForEachRecord(reader, header, sizeof header, [&] {
        result = ProcessUnixEntry(reader, header);
        // Failures travel on two paths: stream errors are returned, while creation errors wait in
        // `pending`, which DoRestore checks before it asks for another stream.
        return !result.Failed() && !target_->pending.Failed();
    });
    // ProcessUnixEntry takes a tail's read error out of the reader, so ForEachRecord finds none
    // left; `result` must therefore be looked at first.
    return result.Failed() ? result : read;
}

Common::Error CommonRestoreChunkProcessor::ProcessUnixEntry(si_file& reader,
                                                            const unsigned char* header) {
    RestoreTarget& target = *target_;
    // Each record overwrites the previous one, and DoRestore applies the owner and mode that
    // remain at the end.
    unix_.size = Common::LoadLe32(header);
    unix_.kind = Common::LoadLe32(header + 4);
    unix_.uid = Common::LoadLe32(header + 8);
    unix_.gid = Common::LoadLe32(header + 12);
    unix_.mode = Common::LoadLe32(header + 16);

    std::vector<unsigned char> tail;
    // The size includes the 20-byte header, so a record of 28 has a tail of 8. A size up to 20 has
    // no tail, and this test also keeps the subtraction below from wrapping.
    if (unix_.size > kUnixRecordHeaderSize) {
        // Bounded before anything is allocated: no record is longer than a link's.
        if (unix_.size > kUnixRecordMaxSize) {
            target.pending = Corrupted(COMMON_ERROR_SITE(kBackupSource, "ProcessChunk", 1270));
            return Common::Error();
        }
        tail.resize(unix_.size - kUnixRecordHeaderSize);
        if (!Read(reader, tail.data(), tail.size())) return reader.TakeError();
    }
    switch (unix_.kind) {
        case kEntryFile:
        case kUnixEntryFileAlternate:
            target.MayCreateFile();
            break;
        case kEntryCharDevice:
        case kEntryBlockDevice:
            // The tail starts with the major and minor numbers, 4 bytes each.
            if (tail.size() < 8) {
                target.pending = Corrupted(COMMON_ERROR_SITE(kBackupSource, "ProcessChunk", 1288));
                break;
            }
            target.MayCreateDeviceNode(unix_.kind, unix_.mode, Common::LoadLe32(tail.data()),
                                       Common::LoadLe32(tail.data() + 4));
            break;
        case kEntryFifo:
        case kEntrySocket:
            target.MayCreateDeviceNode(unix_.kind, unix_.mode, 0, 0);
            break;
        case kEntrySymLink: {
            // The tail is a 16-bit count of UTF-16 units followed by the units. A count of 5 needs
            // 2 + 10 = 12 bytes, so a tail of 11 is corrupted.
            const size_t units = tail.size() < 2 ? 0 : Common::LoadLe16(tail.data());
            if (tail.size() < 2 || 2 + 2 * units > tail.size()) {
                target.pending = Corrupted(COMMON_ERROR_SITE(kBackupSource, "ProcessChunk", 1305));
                break;
            }
            std::u16string link(units, u'\0');
            // Each unit is assembled from little-endian bytes, which does not depend on the host's
            // byte order or on the tail's alignment.
            for (size_t i = 0; i < units; ++i) link[i] = Common::LoadLe16(tail.data() + 2 + 2 * i);
            target.MayCreateSymLink(link.c_str());
            break;
        }
        case kEntryDirectory:
            target.MayCreateDir();
            break;
        default:
            COMMON_SAFE_ASSERT(!"What type is it? You shall create this item.", kBackupSource,
                               1314);
            // An unknown kind becomes a regular file unless an earlier stream has already created
            // the item.
            if (!target.Created()) target.MayCreateFile();
            break;
    }
    return Common::Error();
}

Common::Error CommonRestoreChunkProcessor::ProcessChunk(uint8_t kind, si_file*& reader,
                                                        const BackupRequest& request) {
    RestoreTarget& target = *target_;
    switch (kind) {
        case kStreamAttributes: {
            unsigned char bytes[4];
            return ForEachRecord(*reader, bytes, sizeof bytes, [&] {
                attributes_ = static_cast<int32_t>(Common::LoadLe32(bytes));
                // A directory has to be created now, or a later step that finds no item would
                // create a regular file. The other attributes wait for the end of DoRestore.
                if ((attributes_ & kDosAttributeDirectory) != 0) target.MayCreateDir();
                return !target.pending.Failed();
            });
        }
        case kStreamWindowsBackup:
        case kStreamData: {
            // Data for an item that does not exist yet implies a regular file. When creating it
            // fails, the error is already in `pending`, so the returned one stays empty.
            if (!target.Created() && !target.MayCreateFile()) return Common::Error();
            o_file* file = target.TargetFile();
            // Data for a directory, a link or a device node has nowhere to go.
            if (file == nullptr) return Common::Error();
            if (kind == kStreamData) {
                target.pending = RestorePlainStream(*reader, *file, INT64_MAX, request.callback);
            } else {
                std::unique_ptr<si_file> owned(reader);
                // Ownership has moved to `owned`; nulling the caller's pointer keeps DoRestore
                // from deleting the reader a second time.
                reader = nullptr;
                // RestoreWindowsStream needs a ro_file, so an output of another type ends in not
                // supported.
                auto* seekable = dynamic_cast<ro_file*>(file);
                target.pending =
                    seekable != nullptr
                        ? RestoreWindowsStream(*this, *owned, *seekable, request.callback)
                        : MakeFileError(kFileErrorNotSupported,
                                        COMMON_ERROR_SITE(kBackupSource, "ProcessChunk", 1250));
            }
            if (!target.pending.Failed()) {
                // Flushing can bring out write errors held back until now; taking the file's error
                // afterwards makes them count as a failed restore.
                file->Flush();
                target.pending = file->TakeError();
            }
            return Common::Error();
        }
        case kStreamNoContent:
            // This stream does not say what the item is, so it is accepted only when an earlier
            // one has created it.
            if (target.Created()) return Common::Error();
            return MakeFileError(kFileErrorNotSupported,
                                 COMMON_ERROR_SITE(kBackupSource, "ProcessChunk", 1236));
        case kStreamTimes: {
            // Both times stay 0, which makes DoRestore skip SetTimes. The unread stream is dropped
            // when the next one is requested.
            if ((request.flags & kBackupIgnoreTimes) != 0) return Common::Error();
            unsigned char bytes[16];
            return ForEachRecord(*reader, bytes, sizeof bytes, [&] {
                last_write_time_ = Common::LoadLe64(bytes);
                creation_time_ = Common::LoadLe64(bytes + 8);
                return true;
            });
        }
        case kStreamUnixEntry:
            return ProcessUnixEntries(*reader);
        default:
            // Streams of unknown kinds are skipped without an error, and NextStream drops their
            // bytes.
            return Common::Error();
    }
}

int CommonRestoreChunkProcessor::Ask4SecurityWriting(const BackupRequest& request) {
    // With nobody to ask, the item is accepted, so a failed metadata step alone does not fail the
    // restore.
    if (request.callback == nullptr) return 2;
    RestoreTarget& target = *target_;
    std::u16string path;
    if (auto* dir = dynamic_cast<i_dir*>(&target.Output())) {
        if (const char16_t* dir_path = dir->GetPath()) path = dir_path;
    }
    path += target.Name();
    Common::Error error = MakeFileError(
        kFileErrorSecurity, COMMON_ERROR_SITE(kBackupSource, "Ask4SecurityWriting", 918));
    // DoRestore puts the first metadata failure back into `pending` before asking, so that one
    // becomes the cause shown.
    error.SetCause(target.pending);
    return request.callback->Ask(error, path.c_str());
}

Common::Error CommonRestoreChunkProcessor::DoRestore(const BackupRequest& request) {
    RestoreTarget& target = *target_;
    if (request.source == nullptr) {
        target.pending =
            MakeFileError(kFileErrorRead, COMMON_ERROR_SITE(kBackupSource, "DoRestore", 1130));
        return target.pending;
    }
    RestoreStreams streams(*request.source);
    for (;;) {
        // ProcessChunk can return an empty error and still have failed, with the reason here;
        // without this check the loop would go on with a broken item.
        if (target.pending.Failed()) return target.pending;
        if (IsBackupCanceled(request.callback)) {
            // Cancelling is recorded as a failure in `pending`, so a partly restored item is
            // treated like any other failed one.
            target.pending = MakeFileError(kFileErrorCanceled,
                                           COMMON_ERROR_SITE(kBackupSource, "DoRestore", 1139));
            return target.pending;
        }
        uint8_t kind = 0;
        si_file* reader = streams.NextStream(kind);
        if (reader == nullptr) break;
        Common::Error result = ProcessChunk(kind, reader, request);
        // Null when ProcessChunk took the reader over, which makes this a no-op. Otherwise the
        // reader goes before the next stream is opened, as it refers to `streams`.
        delete reader;
        if (result.Failed()) {
            target.pending = result;
            return result;
        }
    }
    // A source without streams, or with nothing but metadata such as times, still yields an item:
    // an empty regular file.
    if (!target.Created() && !target.MayCreateFile()) return target.pending;
    // The metadata steps do not depend on one another: each runs even when an earlier one
    // failed, so that an item the callback accepts as it is carries everything that could be
    // applied. The first failure is the one reported.
    Common::Error first_failure;
    // Clearing `pending` after each step lets the next setter's outcome be seen on its own.
    auto keep_first_failure = [&] {
        if (!first_failure.Failed()) first_failure = target.pending;
        target.pending = Common::Error();
    };
    // -1 is the initial value and means that no attributes record was read.
    if (attributes_ != -1) {
        target.SetDOSAttributes(static_cast<uint32_t>(attributes_));
        keep_first_failure();
    }
    // Applied after all data is written, because writing would change the last write time again.
    // One nonzero time is enough for both to be passed on.
    if (last_write_time_ != 0 || creation_time_ != 0) {
        target.SetTimes(last_write_time_, creation_time_);
        keep_first_failure();
    }
    if (unix_.size >= kUnixRecordHeaderSize) {
        // The owner comes before the permissions because on POSIX systems a change of owner can
        // clear the set-id bits of the mode.
        target.SetOwner(unix_.uid, unix_.gid);
        // When SetOwner fails, a mode of 04755 is reduced to 0755. The value kUnixNotAvailable is
        // a marker, not a set of bits, and passes unchanged.
        uint32_t mode = unix_.mode;
        // Set-id bits belong to the owner the record names, not to whoever owns the item when
        // that owner could not be set.
        if (target.pending.Failed() && mode != kUnixNotAvailable) mode &= ~kSetIdBits;
        // This must follow the test above, which needs SetOwner's own result still in `pending`.
        keep_first_failure();
        target.SetPermissions(mode);
        keep_first_failure();
    }
    target.pending = first_failure;
    // The callback is asked only about items that came with a Unix record; for others a metadata
    // failure is returned directly.
    if (unix_.size < kUnixRecordHeaderSize || !target.pending.Failed()) return target.pending;
    switch (Ask4SecurityWriting(request)) {
        case 2:
            // The item is accepted as it is: the cleanup must keep it.
            target.pending = Common::Error();
            return Common::Error();
        case 1:
            COMMON_SAFE_ASSERT(false, kBackupSource, 1180);
            return target.pending;
        default:
            return target.pending;
    }
}

}  // namespace RestoreHelpers

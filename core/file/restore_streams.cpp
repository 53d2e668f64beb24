// The data of a restored file: a plain byte stream, or the records of a Windows backup stream.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/common/byte_order.h"
#include "core/file/backup_detail.h"
#include "core/file/restore_processor.h"

namespace {

constexpr uint32_t kWinntStreamData = 1;
constexpr uint32_t kWinntStreamSparseBlock = 9;
// The fields sit back to back without padding: 4 bytes of id, 4 of attributes, 8 of size and 4 of
// name size make 20.
constexpr uint64_t kWinntHeaderSize = 20;

Common::Error Canceled(const Common::ErrorSite& site) {
    return MakeFileError(kFileErrorCanceled, site);
}

// Reads past `count` bytes of a record that is not restored.
Common::Error SkipBytes(si_file& reader, uint64_t count, std::vector<unsigned char>& buffer,
                        BackupCallback* callback) {
    // Works piecewise through the shared buffer, so a huge size in a record header costs time but
    // no memory.
    while (count > 0) {
        if (IsBackupCanceled(callback))
            return Canceled(COMMON_ERROR_SITE(kBackupSource, "RestoreWindowsStream", 744));
        const uint64_t piece = std::min<uint64_t>(count, buffer.size());
        if (!Read(reader, buffer.data(), piece)) return reader.TakeError();
        // The full piece is subtracted, so this relies on Read delivering all of it or returning
        // false.
        count -= piece;
    }
    return Common::Error();
}

// Copies `length` bytes of a record into the output.
Common::Error CopyBytes(si_file& reader, ro_file& output, uint64_t length,
                        std::vector<unsigned char>& buffer, BackupCallback* callback) {
    while (length > 0) {
        if (IsBackupCanceled(callback))
            return Canceled(COMMON_ERROR_SITE(kBackupSource, "RestoreWindowsStream", 779));
        const uint64_t block = std::min<uint64_t>(length, buffer.size());
        if (!Read(reader, buffer.data(), block)) return reader.TakeError();
        // Asked again because the read may have taken long; a cancel during it keeps the block
        // from being written.
        if (IsBackupCanceled(callback))
            return Canceled(COMMON_ERROR_SITE(kBackupSource, "RestoreWindowsStream", 791));
        if (!Write(output, buffer.data(), block)) return output.TakeError();
        // Progress counts bytes that reached the output. Skipped records do not add to it.
        if (callback != nullptr) callback->Progress(block);
        length -= block;
    }
    return Common::Error();
}

}  // namespace

// Copies until `maximum` bytes are written or the reader has no more, whichever comes first; a
// source that ends early is a success. A `maximum` of zero or less copies nothing.
Common::Error RestorePlainStream(si_file& reader, o_file& output, int64_t maximum,
                                 BackupCallback* callback) {
    std::vector<unsigned char> buffer(kBackupChunkSize);
    int64_t copied = 0;
    while (copied < maximum) {
        if (IsBackupCanceled(callback))
            return Canceled(COMMON_ERROR_SITE(kBackupSource, "RestorePlainStream", 282));
        // The loop condition keeps the difference positive, so the cast cannot wrap. With a
        // maximum of 10 and 4 bytes copied, at most 6 are requested.
        const uint64_t wanted =
            std::min<uint64_t>(static_cast<uint64_t>(maximum - copied), buffer.size());
        uint64_t read = 0;
        reader.Read(buffer.data(), wanted, read);
        if (reader.error.Failed()) return reader.TakeError();
        if (read == 0) return Common::Error();
        if (IsBackupCanceled(callback))
            return Canceled(COMMON_ERROR_SITE(kBackupSource, "RestorePlainStream", 297));
        if (!Write(output, buffer.data(), read)) return output.TakeError();
        copied += static_cast<int64_t>(read);
        if (callback != nullptr) callback->Progress(read);
    }
    return Common::Error();
}

// Reads header after header until the reader ends exactly between two records. The processor is
// offered each record first; what it does not support is written here as data or a sparse block,
// or skipped. The reader only moves forward, so each branch has to consume its record completely
// before the next header is read.
Common::Error RestoreWindowsStream(RestoreHelpers::CommonRestoreChunkProcessor& processor,
                                   si_file& reader, ro_file& output, BackupCallback* callback) {
    std::vector<unsigned char> buffer(kBackupChunkSize);
    // `written_end` is where real bytes stop, `promised_end` where the records say the file stops.
    // They differ after an empty sparse block: 100 data bytes, then a block at offset 4096 with
    // length 0, give 100 and 4096, and the end of the stream then writes one zero at 4095.
    int64_t written_end = 0;
    int64_t promised_end = 0;
    for (;;) {
        unsigned char raw[kWinntHeaderSize];
        uint64_t read = 0;
        reader.Read(raw, sizeof raw, read);
        if (reader.error.Failed()) return reader.TakeError();
        if (read == 0) {
            // A hole at the end still counts toward the file's length.
            if (written_end < promised_end) {
                output.Seek(promised_end - 1);
                const unsigned char zero = 0;
                if (!Write(output, &zero, 1)) return output.TakeError();
            }
            return Common::Error();
        }
        if (read < sizeof raw)
            return MakeFileError(kFileErrorEndOfFile,
                                 COMMON_ERROR_SITE(kBackupSource, "RestoreWindowsStream", 704));
        RestoreHelpers::CommonRestoreChunkProcessor::WinntStreamHeader header;
        header.id = Common::LoadLe32(raw);
        header.attributes = Common::LoadLe32(raw + 4);
        header.size = Common::LoadLe64(raw + 8);
        header.name_size = Common::LoadLe32(raw + 16);

        // Success means the record is dealt with. After "not supported" the code below reads the
        // record's body itself, so the processor must not have consumed any of it in that case.
        Common::Error offered = processor.ProcessWinntStream(reader, header, callback);
        if (!offered.Failed()) continue;
        if (offered.GetCode() != kFileErrorNotSupported) return offered;

        int64_t offset = 0;
        uint64_t length = 0;
        // Plain data carries no offset and starts at 0. Once `promised_end` is above 0, another
        // such record fails the order check below.
        if (header.id == kWinntStreamData && header.name_size == 0) {
            length = header.size;
        } else if (header.id == kWinntStreamSparseBlock && header.name_size == 0) {
            // The size includes the 8-byte offset in front of the block's bytes. A size of 8 is
            // therefore a valid, empty block.
            if (header.size < 8)
                return MakeFileError(kFileErrorCorrupted,
                                     COMMON_ERROR_SITE(kBackupSource, "RestoreWindowsStream", 727));
            unsigned char bytes[8];
            if (!Read(reader, bytes, sizeof bytes)) return reader.TakeError();
            // An offset above INT64_MAX turns negative here and is rejected below, as
            // `promised_end` is never negative.
            offset = static_cast<int64_t>(Common::LoadLe64(bytes));
            length = header.size - 8;
        } else {
            Common::Error skipped = SkipBytes(reader, header.name_size, buffer, callback);
            if (!skipped.Failed()) skipped = SkipBytes(reader, header.size, buffer, callback);
            if (skipped.Failed()) return skipped;
            continue;
        }
        const auto signed_length = static_cast<int64_t>(length);
        // The end must also stay representable: a position past it would wrap.
        if (offset < promised_end || signed_length < 0 || offset > INT64_MAX - signed_length)
            return MakeFileError(kFileErrorCorrupted,
                                 COMMON_ERROR_SITE(kBackupSource, "RestoreWindowsStream", 759));
        // Set before the test for an empty block, so that a hole at the end of the file is
        // remembered.
        promised_end = offset + signed_length;
        if (signed_length == 0) continue;
        // Positioned absolutely: the output may have been written before this stream.
        output.Seek(offset);
        Common::Error copied = CopyBytes(reader, output, length, buffer, callback);
        if (copied.Failed()) return copied;
        written_end = promised_end;
    }
}

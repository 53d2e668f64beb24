// The common streams of a backup: attributes, file data, times and the Unix entry record.
#include "core/file/backup.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/common/byte_order.h"
#include "core/common/error_parameters.h"
#include "core/common/messages.h"
#include "core/file/backup_detail.h"

namespace {

// CommonBackupFile supplies the values in this order: the directory's path, then the entry's name.
constexpr Common::ErrorParameter kBackupErrorParameters[] = {{"path", true}, {"name", true}};
constexpr Common::ErrorParameterKind kBackupErrorKind = {kBackupErrorParameters, 2,
                                                         "path,name,$module"};

// The Unix entry record of the iterator's entry.
std::vector<unsigned char> UnixEntryRecord(i_dir::iterator& it, uint32_t kind, uint32_t mode) {
    std::u16string target;
    uint32_t size = kUnixRecordHeaderSize;
    if (kind == kEntryCharDevice || kind == kEntryBlockDevice) {
        size = kUnixDeviceRecordSize;
    } else if (kind == kEntrySymLink) {
        // A null target leaves the string empty.
        if (const char16_t* text = it.GetSymLinkTarget()) target = text;
        // The base of 24 covers the 20-byte header, the 2-byte length and the 2-byte zero unit; a
        // target of five units makes 34 bytes.
        size = kUnixLinkRecordBaseSize + 2 * static_cast<uint32_t>(target.size());
    }
    std::vector<unsigned char> record(size);
    Common::StoreLe32(&record[0], size);
    Common::StoreLe32(&record[4], kind);
    Common::StoreLe32(&record[8], it.GetUid());
    Common::StoreLe32(&record[12], it.GetGid());
    Common::StoreLe32(&record[16], mode);
    if (size == kUnixDeviceRecordSize) {
        Common::StoreLe32(&record[20], it.GetDeviceMajor());
        Common::StoreLe32(&record[24], it.GetDeviceMinor());
    } else if (kind == kEntrySymLink) {
        Common::StoreLe16(&record[20], static_cast<uint16_t>(target.size()));
        for (size_t i = 0; i < target.size(); ++i)
            Common::StoreLe16(&record[22 + 2 * i], target[i]);
        // The zero unit that ends the target is already there.
    }
    return record;
}

}  // namespace

// The bytes start uninitialised and the length covers the whole buffer, so whoever fills less must
// shorten the length.
raw_data::raw_data(uint64_t size) : buffer(new unsigned char[size]), length(size), offset(0) {}

raw_data::~raw_data() { delete[] buffer; }

// Returns null only with a failed `result`, so callers can pass that straight on. The sink's own
// error comes first; the general write error stands in when the sink reports none.
std::unique_ptr<BackupStream> BeginBackupStream(BackupSink& sink, int kind, Common::Error& result) {
    std::unique_ptr<BackupStream> stream(sink.BeginStream(kind));
    if (stream == nullptr) {
        result = sink.TakeError();
        if (!result.Failed())
            result = MakeFileError(kFileErrorWrite,
                                   COMMON_ERROR_SITE(kBackupSource, "BeginBackupStream", 60));
    }
    return stream;
}

// Takes ownership of the chunk, whether or not the write succeeds. A stream that keeps the chunk
// nulls the pointer, and the delete then does nothing.
Common::Error WriteBackupChunk(BackupStream& stream, raw_data* chunk) {
    stream.Write(&chunk);
    delete chunk;
    if (stream.error.Failed()) return stream.error;
    return Common::Error();
}

Common::Error WriteSingleChunkStream(BackupSink& sink, int kind, const void* bytes, size_t size) {
    Common::Error result;
    // Ends the stream when the function returns, after its only chunk has been written.
    std::unique_ptr<BackupStream> stream = BeginBackupStream(sink, kind, result);
    if (stream == nullptr) return result;
    raw_data* chunk = stream->allocator.AllocateChunk(size);
    std::copy_n(static_cast<const unsigned char*>(bytes), size, chunk->Data());
    return WriteBackupChunk(*stream, chunk);
}

// Copies until a read yields nothing. With full reads, a file of 40,000 bytes goes out as chunks
// of 16384, 16384 and 7232 bytes, and the callback sees 16384, 32768 and 40000. An empty file
// leaves a data stream without chunks.
Common::Error BackupPlainStream(i_file& file, BackupStream& stream, const BackupRequest& request) {
    uint64_t total = 0;
    for (;;) {
        if (IsBackupCanceled(request.callback))
            return MakeFileError(kFileErrorCanceled,
                                 COMMON_ERROR_SITE(kBackupSource, "BackupPlainStream", 241));
        // Owned here so that the early returns free it; ownership passes on only at the write.
        std::unique_ptr<raw_data> chunk(stream.allocator.AllocateChunk(kBackupChunkSize));
        uint64_t read = 0;
        file.Read(chunk->Data(), chunk->length, read);
        if (file.error.Failed()) return file.TakeError();
        if (read == 0) return Common::Error();
        // The stream goes by the chunk's length, so without this a short read would send unfilled
        // buffer bytes too.
        chunk->length = read;
        // Asked again because the read may take long; a cancel during it drops the chunk
        // unwritten.
        if (IsBackupCanceled(request.callback))
            return MakeFileError(kFileErrorCanceled,
                                 COMMON_ERROR_SITE(kBackupSource, "BackupPlainStream", 257));
        Common::Error result = WriteBackupChunk(stream, chunk.release());
        if (result.Failed()) return result;
        if (request.callback != nullptr) {
            total += read;
            request.callback->Progress(total);
        }
    }
}

// Writes the streams in a fixed order: attributes, data, times, Unix entry. The first failure ends
// the backup, and streams already written stay in the sink.
Common::Error CommonBackupFile(i_file* file, i_dir::iterator* it, const BackupRequest& request) {
    if (it == nullptr)
        return MakeFileError(kFileErrorOpen,
                             COMMON_ERROR_SITE(kBackupSource, "CommonBackupFile", 112));
    if (request.sink == nullptr)
        return MakeFileError(kFileErrorWrite,
                             COMMON_ERROR_SITE(kBackupSource, "CommonBackupFile", 116));
    BackupSink& sink = *request.sink;
    const uint32_t kind = it->GetKind();
    uint32_t attributes = it->GetDOSAttributes();
    // All ones means that the entry has no DOS attributes to give; the kind then decides between
    // the directory bit and none.
    if (attributes == 0xFFFFFFFF) attributes = kind >= kEntryDirectory ? kDosAttributeDirectory : 0;

    Common::Error result;
    const bool data_only = (request.flags & kBackupDataOnly) != 0;
    if (!data_only) {
        unsigned char bytes[4];
        Common::StoreLe32(bytes, attributes);
        result = WriteSingleChunkStream(sink, kStreamAttributes, bytes, sizeof bytes);
        if (result.Failed()) return result;
    }
    if (file != nullptr) {
        // Scoped to this block, so the data stream has ended before the times stream begins.
        std::unique_ptr<BackupStream> stream = BeginBackupStream(sink, kStreamData, result);
        if (stream == nullptr) return result;
        result = BackupPlainStream(*file, *stream, request);
        if (result.Failed()) return result;
    }
    // With data only and no open file, nothing at all is written and the call still succeeds.
    if (data_only) return Common::Error();

    if ((attributes & kDosAttributeDirectory) == 0) {
        const uint64_t modified = static_cast<uint64_t>(it->GetModificationTime());
        const uint64_t created = static_cast<uint64_t>(it->GetCreationTime());
        // Both times are left out only when both are zero; if one is known, the other is written
        // as zero.
        if (modified != 0 || created != 0) {
            unsigned char bytes[16];
            Common::StoreLe64(bytes, modified);
            Common::StoreLe64(bytes + 8, created);
            result = WriteSingleChunkStream(sink, kStreamTimes, bytes, sizeof bytes);
            if (result.Failed()) return result;
        }
    }
    const uint32_t mode = it->GetUnixMode();
    // Kinds from character device to symbolic link get a record even when the mode is unknown,
    // since it carries their kind and their device numbers or target. Other kinds need a known
    // mode.
    if ((kind >= kEntryCharDevice && kind <= kEntrySymLink) || mode != kUnixNotAvailable) {
        const std::vector<unsigned char> record = UnixEntryRecord(*it, kind, mode);
        result = WriteSingleChunkStream(sink, kStreamUnixEntry, record.data(), record.size());
        if (result.Failed()) return result;
    }
    return Common::Error();
}

Common::Error CommonBackupFile(i_dir& dir, file_identifier* entry, const BackupRequest& request) {
    // A null entry selects the directory itself, for which no file is opened below.
    std::unique_ptr<i_dir::iterator> it(entry != nullptr ? dir.GetIterator(entry)
                                                         : dir.GetSelfIterator());
    // Failures to find or open the entry go back as the directory reported them; only those of the
    // inner form are wrapped.
    if (it == nullptr) return dir.TakeError();
    std::unique_ptr<i_file> file;
    const uint32_t kind = it->GetKind();
    if (entry != nullptr && (kind == kEntryFile || kind == kUnixEntryFileAlternate) &&
        (request.flags & kBackupNoFileData) == 0) {
        // Read without the whole-file lock, so a file in use can still be backed up.
        file.reset(dir.OpenI(it.get(), true));
        if (file == nullptr) return dir.TakeError();
    }
    Common::Error result = CommonBackupFile(file.get(), it.get(), request);
    if (!result.Failed()) return Common::Error();
    Common::Error wrapped = Common::MakeParameterError<kBackupErrorKind>(
        kFileErrorBackup, Common::GetMessageText(2204), {dir.GetPath(), it->GetName()},
        COMMON_ERROR_SITE(kBackupSource, "CommonBackupFile", 102));
    // Keeps the original failure reachable beneath the general backup message.
    wrapped.SetCause(result);
    return wrapped;
}

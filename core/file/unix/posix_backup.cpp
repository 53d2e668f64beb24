// The POSIX streams of a backup: extended attributes (stream 7) and file flags (stream 8).
#include "core/file/unix/posix_backup.h"

#include <sys/xattr.h>

#include <cstring>
#include <memory>

#include "core/common/byte_order.h"
#include "core/file/backup_detail.h"
#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_error.h"
#include "core/file/utils.h"

namespace {

// Writes one record per attribute of `path` into `stream`.
Common::Error BackupExtendedAttributes(const std::string& path, BackupStream& stream) {
    // Each record holds the name size in 2 bytes, the value size in 8 bytes, then after the header
    // the name with its NUL and the value. For "user.a" with a 3-byte value the name size is 7,
    // and 10 bytes follow the header.
    std::vector<char> names;
    // A file system without extended attributes gives an empty stream.
    if (GetXAttrNameList(path, names).Failed()) return Common::Error();
    // Steps over one name and its NUL at a time: with "user.a" and "user.bc" the list has 15 bytes
    // and `at` takes the values 0 and 7.
    for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
        const char* name = &names[at];
        size_t value_size = 0;
        // A null buffer asks for the size alone, which the chunk must have before the value can be
        // read into it.
        Common::Error result = GetXattr(path, name, nullptr, 0, value_size);
        if (result.Failed()) return result;
        const size_t name_size = std::strlen(name) + 1;
        std::unique_ptr<raw_data> chunk(
            stream.allocator.AllocateChunk(kXattrRecordHeaderSize + name_size + value_size));
        unsigned char* record = chunk->Data();
        std::memcpy(record + kXattrRecordHeaderSize, name, name_size);
        result = GetXattr(path, name, record + kXattrRecordHeaderSize + name_size, value_size,
                          value_size);
        if (result.Failed()) return result;
        // Stored after the value was read, because a value that shrank since the size query has
        // lowered `value_size`; the header and the chunk length must both use the newer number.
        Common::StoreLe16(record, static_cast<uint16_t>(name_size));
        Common::StoreLe64(record + 2, value_size);
        chunk->length = kXattrRecordHeaderSize + name_size + value_size;
        // Ownership is given up before the call, so the chunk is not freed here even if the write
        // fails.
        result = WriteBackupChunk(stream, chunk.release());
        if (result.Failed()) return result;
    }
    return Common::Error();
}

}  // namespace

// Does not follow a link at the end of `path`. On failure `value_size` keeps its old content.
Common::Error GetXattr(const std::string& path, const char* name, void* buffer, size_t size,
                       size_t& value_size) {
    const ssize_t result = lgetxattr(path.c_str(), name, buffer, size);
    if (result < 0)
        return MakePosixError(kFileErrorRead, 2257, path.c_str(), name,
                              COMMON_ERROR_SITE(kPosixBackupSource, "GetXattr", 140));
    value_size = static_cast<size_t>(result);
    return Common::Error();
}

Common::Error GetXAttrNameList(const std::string& path, std::vector<char>& names) {
    const ssize_t size = llistxattr(path.c_str(), nullptr, 0);
    if (size < 0)
        return MakeFileError(kFileErrorNotSupported,
                             COMMON_ERROR_SITE(kPosixBackupSource, "GetXAttrNameList", 185));
    names.resize(static_cast<size_t>(size));
    // The list may change between the two calls. If the second size differs, the names are
    // cleared, so the caller does not walk over a tail that was not filled.
    if (size > 0 && llistxattr(path.c_str(), names.data(), names.size()) != size) {
        names.clear();
        return MakeFileError(kFileErrorNotSupported,
                             COMMON_ERROR_SITE(kPosixBackupSource, "GetXAttrNameList", 199));
    }
    return Common::Error();
}

Common::Error PosixBackupFile(i_dir& dir, file_identifier* entry, const BackupRequest& request) {
    Common::Error result = CommonBackupFile(dir, entry, request);
    if (result.Failed()) return result;
    // The iterator supplies the entry's name for the path and its kind for the decision about
    // flags.
    std::unique_ptr<i_dir::iterator> it(entry != nullptr ? dir.GetIterator(entry)
                                                         : dir.GetSelfIterator());
    if (it == nullptr) return dir.TakeError();
    const char16_t* dir_path = dir.GetPath();
    std::u16string path = dir_path != nullptr ? dir_path : u"";
    if (entry != nullptr) path += it->GetName();

    std::unique_ptr<BackupStream> stream =
        BeginBackupStream(*request.sink, kStreamExtendedAttributes, result);
    if (stream == nullptr) return result;
    result = BackupExtendedAttributes(Common::FileNameToSystem(path.c_str()), *stream);
    if (result.Failed()) return result;
    // Ends the attribute stream before another one is started on the same sink.
    stream.reset();

    const uint32_t kind = it->GetKind();
    // Reading flags opens the entry. Opening a FIFO can block and opening a device can have
    // effects of its own, so other kinds stop here.
    if (kind != kEntryFile && kind != kEntryDirectory) return Common::Error();
    uint32_t flags = 0;
    // A listed entry is opened again only while it is the one listed. The directory itself is
    // "." of itself; its name would be looked up inside it.
    const Common::Error read =
        entry != nullptr ? GetFileFlags(dir, it.get(), flags) : GetFileFlags(dir, u".", flags);
    // Flags that cannot be read are treated like no flags: stream 8 is left out and the backup
    // still succeeds.
    if (read.Failed() || flags == 0) return Common::Error();
    unsigned char bytes[4];
    Common::StoreLe32(bytes, flags);
    // The flags stream is an extra: a failure to write it is not reported.
    static_cast<void>(WriteSingleChunkStream(*request.sink, kStreamFileFlags, bytes, sizeof bytes));
    return Common::Error();
}

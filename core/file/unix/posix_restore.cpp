// The restore of an entry into a POSIX directory: the common processing plus the extended
// attributes of stream 7.
#include <sys/xattr.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/common/byte_order.h"
#include "core/file/backup_detail.h"
#include "core/file/restore_processor.h"
#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_backup.h"
#include "core/file/unix/posix_error.h"

namespace {

// A file system without SELinux labels refuses this one attribute; the rest of the entry is
// still worth restoring.
constexpr char kSelinuxAttribute[] = "security.selinux";

// Sets the attribute on a symbolic link itself, not on its target. The flags value 0 creates the
// attribute or replaces an existing one.
Common::Error SetXattr(const std::string& path, const char* name, const void* value, size_t size) {
    if (lsetxattr(path.c_str(), name, value, size, 0) == 0) return Common::Error();
    return MakePosixError(kFileErrorWrite, 2302, path.c_str(), name,
                          COMMON_ERROR_SITE(kPosixBackupSource, "SetXattr", 169));
}

class PosixRestoreChunkProcessor : public RestoreHelpers::CommonRestoreChunkProcessor {
public:
    PosixRestoreChunkProcessor(rio_dir& dir, const char16_t* name)
        : CommonRestoreChunkProcessor(dir, name), name_(name) {
        // Without a path dir_path_ stays empty, and ProcessChunk then refuses each chunk with a
        // read error.
        if (const char16_t* path = dir.GetPath()) dir_path_ = path;
    }

    Common::Error ProcessChunk(uint8_t kind, si_file*& reader,
                               const BackupRequest& request) override {
        if (dir_path_.empty())
            return MakeFileError(kFileErrorRead,
                                 COMMON_ERROR_SITE(kPosixBackupSource, "ProcessChunk", 426));
        // The common processing sees each chunk first. Its failure ends the chunk, and only the
        // extended attribute stream goes on to the records below.
        Common::Error result = CommonRestoreChunkProcessor::ProcessChunk(kind, reader, request);
        if (result.Failed() || kind != kStreamExtendedAttributes) return result;
        return RestoreExtendedAttributes(*reader);
    }

private:
    // The stream is a sequence of records: a header with a 16-bit name size at offset 0 and a
    // 64-bit value size at offset 2, both little endian, then the name and the value. Header bytes
    // 07 00 announce a name of 7 bytes. Attributes set before a failure remain set.
    Common::Error RestoreExtendedAttributes(si_file& reader) {
        const std::string path = Common::FileNameToSystem((dir_path_ + name_).c_str());
        for (;;) {
            unsigned char header[kXattrRecordHeaderSize];
            uint64_t read = 0;
            reader.Read(header, sizeof header, read);
            if (reader.error.Failed()) return reader.TakeError();
            // No bytes at a record boundary is the normal end; a partial header means that the
            // stream was cut off.
            if (read == 0) return Common::Error();
            if (read != sizeof header)
                return MakeFileError(kFileErrorEndOfFile,
                                     COMMON_ERROR_SITE(kPosixBackupSource, "ProcessChunk", 456));
            const uint16_t name_size = Common::LoadLe16(header);
            const uint64_t value_size = Common::LoadLe64(header + 2);
            // Bounded by the system's limits before anything is allocated.
            if (name_size > kXattrMaxNameLength + 1 || value_size > kXattrMaxValueSize)
                return MakeFileError(kFileErrorCorrupted,
                                     COMMON_ERROR_SITE(kPosixBackupSource, "ProcessChunk", 462));
            // The size may include a terminating NUL, hence the extra 1 in the bound. A name
            // stored without one works too, because the string supplies its own.
            std::string name(name_size, '\0');
            if (!Read(reader, name.data(), name_size)) return reader.TakeError();
            std::vector<unsigned char> value(value_size);
            if (!Read(reader, value.data(), value_size)) return reader.TakeError();
            Common::Error result = SetXattr(path, name.c_str(), value.data(), value.size());
            // Name and value have been consumed by now, so skipping the attribute leaves the
            // reader at the next header. The same refusal for a different attribute ends the
            // restore of this stream.
            if (result.GetCode() == kFileErrorNotSupported &&
                std::strcmp(name.c_str(), kSelinuxAttribute) == 0)
                continue;
            if (result.Failed()) return result;
        }
    }

    std::u16string dir_path_;  // with the trailing '/'
    std::u16string name_;
};

}  // namespace

Common::Error PosixRestoreFile(rio_dir& dir, const char16_t* name, const BackupRequest& request) {
    // The processor builds a string from the name, which must not be null. An empty name makes the
    // target path that of the directory itself.
    if (name == nullptr) name = u"";
    PosixRestoreChunkProcessor processor(dir, name);
    return processor.DoRestore(request);
}

// Shared pieces of the zip reader: the archive's shared state, the layout of the records it
// reads, and the ways of locating the end record.
#pragma once

#include <cstdint>
#include <memory>

#include "core/common/byte_order.h"
#include "core/common/unix/mutex.h"
#include "core/include/file/dir.h"

namespace zip_detail {

constexpr char kSource[] = "core/file/zipfile";

constexpr uint32_t kEndRecordSignature = 0x06054B50;
constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kEndRecordSize = 22;
constexpr uint32_t kCentralRecordSize = 46;
constexpr uint32_t kLocalHeaderSize = 30;

// General-purpose flag bit 3: the CRC-32 and sizes follow the data in a data descriptor, so the
// local header's copies of them are zero.
constexpr uint16_t kDataDescriptorFlag = 0x0008;

using Common::LoadLe16;
using Common::LoadLe32;
using Common::LoadLe64;

// True when `size` bytes from `offset` lie inside `limit` bytes, without overflow.
inline bool Fits(uint64_t offset, uint64_t size, uint64_t limit) {
    return offset <= limit && size <= limit - offset;
}

// Fields of a central record, which the archive checked to lie inside the directory bytes.
struct CentralRecord {
    const unsigned char* at;
    uint16_t Method() const { return LoadLe16(at + 10); }
    uint32_t Crc() const { return LoadLe32(at + 16); }
    uint32_t CompressedSize() const { return LoadLe32(at + 20); }
    uint32_t UncompressedSize() const { return LoadLe32(at + 24); }
    uint16_t NameLength() const { return LoadLe16(at + 28); }
    const unsigned char* Name() const { return at + kCentralRecordSize; }
    uint32_t LocalHeaderOffset() const { return LoadLe32(at + 42); }
    uint64_t TotalSize() const {
        return uint64_t{kCentralRecordSize} + NameLength() + LoadLe16(at + 30) + LoadLe16(at + 32);
    }
};

struct zip_file_state {
    explicit zip_file_state(ri_file* archive_file) : file(archive_file) {}

    std::unique_ptr<ri_file> file;
    uint64_t archive_start = 0;
    uint32_t entry_count = 0;
    uint32_t directory_size = 0;
    std::unique_ptr<unsigned char[]> directory;
    // Serialises every positioning and reading of the file done for members.
    Common::Mutex mutex;
    // The file's size when the archive was opened: no record may point past it.
    uint64_t file_size = 0;
};

// `code` with the archive file's sticky error as its cause; the file's error is taken, so that
// the shared file stays usable.
Common::Error ErrorWithFileCause(uint32_t code, const Common::ErrorSite& site, ri_file& file);

// Finds the end record through the ELF section ".zip", else by the backward search. Returns its
// file position, or 0 with `error` saying why.
uint64_t SearchCentralDirInElf(ri_file& file, uint64_t file_size, Common::Error& error);

// Opens the member of `record` as a sequential file; its own sticky error tells whether it can
// be read.
si_file* OpenMember(std::shared_ptr<zip_file_state> state, CentralRecord record);

}  // namespace zip_detail

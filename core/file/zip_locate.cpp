// Locating a zip archive's end record: through the ELF section table, or by a backward search.
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/file/zipfile_detail.h"

namespace zip_detail {

namespace {

// Where the fields of the two ELF classes lie.
struct ElfLayout {
    // Fields ending in _at are byte offsets: the five up to shstrndx_at count from the start of
    // the file header, sh_offset_at and sh_size_at from the start of one section record.
    uint32_t shoff_at;
    bool wide;  // 8-byte offsets and sizes
    uint32_t ehsize_at;
    uint32_t min_ehsize;
    uint32_t shentsize_at;
    uint32_t shnum_at;
    uint32_t shstrndx_at;
    // Size of one section record in this class; a table that declares smaller entries is refused.
    uint32_t record_size;
    uint32_t sh_offset_at;
    uint32_t sh_size_at;
};

// The initialisers are positional and must keep the field order of ElfLayout. A 32-bit file has a
// 52-byte header and 40-byte section records; in a 64-bit file both are 64 bytes.
constexpr ElfLayout kElf32 = {32, false, 40, 52, 46, 48, 50, 40, 16, 20};
constexpr ElfLayout kElf64 = {40, true, 52, 64, 58, 60, 62, 64, 24, 32};

// Widens the 4-byte value of the 32-bit class, so that callers do their range checks in 64 bits
// for both classes.
uint64_t GetWord(const ElfLayout& layout, const unsigned char* p) {
    return layout.wide ? LoadLe64(p) : LoadLe32(p);
}

// Reads `count` bytes at `position` with one call. A failed read becomes `error` at `read_site`
// with the file's error as cause; a short one the corrupted error at `short_site`.
bool ReadAt(ri_file& file, uint64_t position, unsigned char* buffer, uint64_t count,
            Common::Error& error, const Common::ErrorSite& read_site,
            const Common::ErrorSite& short_site) {
    file.Seek(static_cast<int64_t>(position));
    uint64_t read = 0;
    file.Read(buffer, count, read);
    // The file's error is sticky, so this one check covers the Seek as well. It comes before the
    // count test, so that a failed read is not reported as a short one.
    if (file.error.Failed()) {
        error = ErrorWithFileCause(kFileErrorRead, read_site, file);
        return false;
    }
    if (read < count) {
        error = MakeFileError(kFileErrorCorrupted, short_site);
        return false;
    }
    return true;
}

// A block of the file read as ReadAt reads it; a block that would reach past the file is
// refused as a short read before anything is allocated.
std::unique_ptr<unsigned char[]> ReadBlock(ri_file& file, uint64_t file_size, uint64_t position,
                                           uint64_t count, Common::Error& error,
                                           const Common::ErrorSite& read_site,
                                           const Common::ErrorSite& short_site) {
    if (!Fits(position, count, file_size)) {
        error = MakeFileError(kFileErrorCorrupted, short_site);
        return nullptr;
    }
    // A count of 0 still yields a non-null block, so null means failure to the callers.
    std::unique_ptr<unsigned char[]> block(new unsigned char[count]);
    if (!ReadAt(file, position, block.get(), count, error, read_site, short_site)) return nullptr;
    return block;
}

// The offset and size of the ".zip" section. Every offset and count of the headers is checked
// against the file before it is used; a failure only ends this route.
bool GetElfZipSection(ri_file& file, uint64_t file_size, const unsigned char* header,
                      const ElfLayout& layout, uint64_t& offset, uint64_t& size,
                      Common::Error& error) {
    const uint64_t shoff = GetWord(layout, header + layout.shoff_at);
    const uint32_t shentsize = LoadLe16(header + layout.shentsize_at);
    const uint32_t shnum = LoadLe16(header + layout.shnum_at);
    const uint32_t shstrndx = LoadLe16(header + layout.shstrndx_at);
    // The version must be 1, the declared header and record sizes at least those of the class, and
    // shstrndx must name an entry of the table, because that entry locates the section names.
    if (LoadLe32(header + 20) != 1 || LoadLe16(header + layout.ehsize_at) < layout.min_ehsize ||
        shentsize < layout.record_size || shnum == 0 || shstrndx >= shnum) {
        error =
            MakeFileError(kFileErrorCorrupted, COMMON_ERROR_SITE(kSource, "GetElfZipSection", 322));
        return false;
    }
    const std::unique_ptr<unsigned char[]> table =
        ReadBlock(file, file_size, shoff, uint64_t{shentsize} * shnum, error,
                  COMMON_ERROR_SITE(kSource, "GetElfZipSection", 329),
                  COMMON_ERROR_SITE(kSource, "GetElfZipSection", 331));
    if (!table) return false;

    const unsigned char* names_record = table.get() + uint64_t{shstrndx} * layout.record_size;
    const uint64_t names_offset = GetWord(layout, names_record + layout.sh_offset_at);
    const uint64_t names_size = GetWord(layout, names_record + layout.sh_size_at);
    // An empty name table passes this read but fails at the first section below, since no name
    // offset is smaller than 0.
    const std::unique_ptr<unsigned char[]> names =
        ReadBlock(file, file_size, names_offset, names_size, error,
                  COMMON_ERROR_SITE(kSource, "GetElfZipSection", 338),
                  COMMON_ERROR_SITE(kSource, "GetElfZipSection", 340));
    if (!names) return false;

    static constexpr char kName[] = ".zip";
    // Sections are tried in table order and the first match wins. A bad name offset met before it
    // ends this route instead of being skipped.
    for (uint32_t i = 0; i < shnum; ++i) {
        const unsigned char* record = table.get() + uint64_t{i} * layout.record_size;
        const uint32_t name = LoadLe32(record);
        if (name >= names_size) {
            error = MakeFileError(kFileErrorCorrupted,
                                  COMMON_ERROR_SITE(kSource, "GetElfZipSection", 346));
            return false;
        }
        // A name must end inside the table.
        const uint64_t room = names_size - name;
        if (std::memchr(names.get() + name, 0, room) == nullptr) {
            error = MakeFileError(kFileErrorCorrupted,
                                  COMMON_ERROR_SITE(kSource, "GetElfZipSection", 346));
            return false;
        }
        // The comparison takes in the terminating zero, 5 bytes in all, so ".zipx" does not match.
        // The room test keeps it inside the table: with 100 bytes of names and a name at 97, only
        // 3 bytes are left and the name cannot match.
        if (room >= sizeof kName && std::memcmp(names.get() + name, kName, sizeof kName) == 0) {
            offset = GetWord(layout, record + layout.sh_offset_at);
            size = GetWord(layout, record + layout.sh_size_at);
            error = Common::kEmptyError;
            return true;
        }
    }
    error = MakeFileError(kFileErrorCorrupted, COMMON_ERROR_SITE(kSource, "GetElfZipSection", 354));
    return false;
}

// The backward search over the last 65535 bytes, in 1024-byte windows that overlap by 4 bytes;
// the last signature found wins. Position 0 is never a candidate.
uint64_t SearchCentralDir(ri_file& file, uint64_t size, Common::Error& error) {
    // Sizes up to 23 leave nothing to search, and those below 19 would make the subtraction for
    // the limit wrap around.
    if (size <= 23) {
        error =
            MakeFileError(kFileErrorCorrupted, COMMON_ERROR_SITE(kSource, "SearchCentralDir", 470));
        return 0;
    }
    // `back` is the distance from a window's start to the point 18 bytes before the file's end.
    // The first bound stops the search at position 1, the second at 65517 + 18 = 65535 bytes from
    // the end.
    const uint64_t limit = std::min<uint64_t>(size - 19, 65517);
    // Starting at the overlap makes the first window a full 1024 bytes when the file is long
    // enough.
    uint64_t back = 4;
    unsigned char window[1024];
    while (back < limit) {
        back = std::min<uint64_t>(back + 1020, limit);
        // For a file of 5000 bytes the first window covers 3958 to 4981, so its last candidate is
        // 4978, where an end record without a comment starts. The second starts at 2938 and ends
        // at 3961, sharing 4 bytes with the first, so a signature across the border is seen whole.
        const uint64_t start = size - 18 - back;
        // Only a short file gives fewer than 1024 bytes: with 24 bytes the limit is 5 and the
        // window is bytes 1 to 5.
        const uint64_t length = std::min<uint64_t>(back, sizeof window);
        file.Seek(static_cast<int64_t>(start));
        if (!Read(file, window, length)) {
            error = ErrorWithFileCause(kFileErrorRead,
                                       COMMON_ERROR_SITE(kSource, "SearchCentralDir", 458), file);
            return 0;
        }
        // Runs from length - 4, the last place where four bytes still fit, down to 0. The
        // decrement inside the condition lets the unsigned index stop after 0 without wrapping.
        for (uint64_t at = length - 4 + 1; at-- > 0;) {
            if (LoadLe32(window + at) == kEndRecordSignature) {
                error = Common::kEmptyError;
                return start + at;
            }
        }
    }
    error = MakeFileError(kFileErrorCorrupted, COMMON_ERROR_SITE(kSource, "SearchCentralDir", 470));
    return 0;
}

}  // namespace

Common::Error ErrorWithFileCause(uint32_t code, const Common::ErrorSite& site, ri_file& file) {
    Common::Error error = MakeFileError(code, site);
    error.SetCause(file.TakeError());
    return error;
}

// Tries the ELF route and passes every failure of it on to SearchCentralDir. That search stores
// `error` on each of its paths, so an error noted here lasts only until the fallback has its own
// result.
uint64_t SearchCentralDirInElf(ri_file& file, uint64_t file_size, Common::Error& error) {
    unsigned char header[64];
    file.Rewind();
    uint64_t read = 0;
    file.Read(header, sizeof header, read);
    if (file.error.Failed()) {
        // Taking the error off the file matters here, as the backward search goes on reading the
        // same file.
        error = ErrorWithFileCause(kFileErrorRead,
                                   COMMON_ERROR_SITE(kSource, "SearchCentralDirInElf", 365), file);
        return SearchCentralDir(file, file_size, error);
    }
    const ElfLayout* layout = header[4] == 1 ? &kElf32 : header[4] == 2 ? &kElf64 : nullptr;
    // Besides the magic number, the file must be little-endian (byte 5) and of identification
    // version 1 (byte 6), as the header fields are loaded as little-endian values. A file shorter
    // than 64 bytes goes to the backward search.
    if (read < sizeof header ||
        std::memcmp(header,
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        layout == nullptr || header[5] != 1 || header[6] != 1) {
        error = MakeFileError(kFileErrorCorrupted,
                              COMMON_ERROR_SITE(kSource, "SearchCentralDirInElf", 377));
        return SearchCentralDir(file, file_size, error);
    }
    uint64_t offset = 0, size = 0;
    if (!GetElfZipSection(file, file_size, header, *layout, offset, size, error))
        return SearchCentralDir(file, file_size, error);
    // Fits comes first, so the sum cannot overflow; the sum must then reach 22, or the subtraction
    // below would wrap.
    if (!Fits(offset, size, file_size) || offset + size <= 21) {
        error = MakeFileError(kFileErrorCorrupted,
                              COMMON_ERROR_SITE(kSource, "SearchCentralDirInElf", 393));
        return SearchCentralDir(file, file_size, error);
    }
    // The end record is expected as the section's last 22 bytes, with no archive comment after it:
    // a section at 1000 of 500 bytes puts it at 1478.
    const uint64_t end_record = offset + size - kEndRecordSize;
    unsigned char record[kEndRecordSize];
    if (!ReadAt(file, end_record, record, sizeof record, error,
                COMMON_ERROR_SITE(kSource, "SearchCentralDirInElf", 403),
                COMMON_ERROR_SITE(kSource, "SearchCentralDirInElf", 408)))
        return SearchCentralDir(file, file_size, error);
    if (LoadLe32(record) != kEndRecordSignature) {
        error = MakeFileError(kFileErrorCorrupted,
                              COMMON_ERROR_SITE(kSource, "SearchCentralDirInElf", 418));
        return SearchCentralDir(file, file_size, error);
    }
    error = Common::kEmptyError;
    // 0 is the failure value for the caller, so a record at position 0 cannot be returned as
    // found.
    if (end_record != 0) return end_record;
    return SearchCentralDir(file, file_size, error);
}

}  // namespace zip_detail

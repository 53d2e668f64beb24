// Writes zip archives: the package container's build and the tests' fixtures share it. Stored
// and deflated members, flags, extra fields, comments, data descriptors, and the positions of
// every record so that a test can damage them on purpose. No zip64: more than 65535 members, a
// name, extra field or comment longer than 65535 bytes, or a size or offset beyond 32 bits
// throws std::length_error.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zipwrite {

struct ZipMember {
    ZipMember(std::string member_name, std::string member_data, uint16_t member_method = 8,
              uint16_t member_flags = 0)
        : name(std::move(member_name)),
          data(std::move(member_data)),
          method(member_method),
          flags(member_flags) {}

    std::string name;
    std::string data;
    // 0 stores, 8 deflates; any other value stores the data as they are under that method.
    uint16_t method = 8;
    // General-purpose flags of both headers; bit 3 also writes a data descriptor after the
    // data and zeros the local header's CRC and sizes.
    uint16_t flags = 0;
    std::string extra;    // local and central extra field
    std::string comment;  // the central record's comment
    int level = 9;        // deflate level
    uint16_t dos_time = 0;
    uint16_t dos_date = 0;
};

struct ZipLayout {
    std::vector<size_t> local_headers;    // offsets of the local headers
    std::vector<size_t> data;             // offsets of the member data
    std::vector<size_t> central_records;  // offsets of the central records
    size_t central_directory = 0;
    size_t end_record = 0;
};

// The archive's bytes; every stored offset counts from its first byte. A name ending in '/'
// gets directory attributes. `layout`, when given, receives where each record went.
std::string BuildZip(const std::vector<ZipMember>& members, const std::string& comment = "",
                     ZipLayout* layout = nullptr);

// Raw deflate (no zlib header) of `data` at `level`.
std::string Deflate(const std::string& data, int level = 9);
uint32_t Crc32(const std::string& data);

}  // namespace zipwrite

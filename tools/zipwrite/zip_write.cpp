/*
 * Builds a zip archive in memory, using zlib for compression and checksums. BuildZip passes over
 * the members once, appending local headers and data to the output while collecting the matching
 * central records in a second string, then appends that string and the end record. Values bound
 * for 16-bit or 32-bit fields pass through Field16 or Field32, which throw rather than truncate.
 */
#include "tools/zipwrite/zip_write.h"

#include <zlib.h>

#include <stdexcept>

#include "core/common/byte_order.h"

namespace zipwrite {

using Common::AppendLe16;
using Common::AppendLe32;

namespace {

// Without zip64 every count, length, size and offset must fit its field: a value that would
// wrap is refused, since the archive would then read as another one.
uint16_t Field16(size_t value, const char* what) {
    // 65535 still passes; 65536 would be stored as 0.
    if (value > 0xFFFF)
        throw std::length_error(std::string("zip without zip64: too large: ") + what);
    return static_cast<uint16_t>(value);
}

uint32_t Field32(size_t value, const char* what) {
    if (value > 0xFFFFFFFFu)
        throw std::length_error(std::string("zip without zip64: too large: ") + what);
    return static_cast<uint32_t>(value);
}

}  // namespace

std::string Deflate(const std::string& data, int level) {
    // Zeroed allocator pointers make zlib use its own. The negative window size selects raw
    // deflate with a 32 KiB window, the form zip members hold.
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // The bound is valid only after deflateInit2 and leaves room for the whole result, so a single
    // call with Z_FINISH is enough.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    // Checked after deflateEnd, so the stream's memory is released before a throw.
    if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

// The checksum of empty data is 0.
uint32_t Crc32(const std::string& data) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string BuildZip(const std::vector<ZipMember>& members, const std::string& comment,
                     ZipLayout* layout) {
    ZipLayout where;
    std::string out, central;
    const uint16_t count = Field16(members.size(), "member count");
    for (const ZipMember& m : members) {
        const uint32_t size = Field32(m.data.size(), "size");
        // Deflating empty data still gives a body of two bytes, while storing it gives none.
        const std::string body = m.method == 8 ? Deflate(m.data, m.level) : m.data;
        const uint32_t compressed = Field32(body.size(), "compressed size");
        // Taken over the uncompressed data, whatever the method.
        const uint32_t crc = Crc32(m.data);
        const bool descriptor = (m.flags & 8) != 0;
        const uint16_t name_length = Field16(m.name.size(), "name");
        const uint16_t extra_length = Field16(m.extra.size(), "extra field");
        const uint16_t comment_length = Field16(m.comment.size(), "member comment");
        where.local_headers.push_back(out.size());
        // Read before the header is appended, because the central record must point at the
        // header's first byte.
        const uint32_t local = Field32(out.size(), "local header offset");
        AppendLe32(out, 0x04034B50);
        AppendLe16(out, 20);
        AppendLe16(out, m.flags);
        AppendLe16(out, m.method);
        AppendLe16(out, m.dos_time);
        AppendLe16(out, m.dos_date);
        AppendLe32(out, descriptor ? 0 : crc);
        AppendLe32(out, descriptor ? 0 : compressed);
        AppendLe32(out, descriptor ? 0 : size);
        AppendLe16(out, name_length);
        AppendLe16(out, extra_length);
        out += m.name + m.extra;
        where.data.push_back(out.size());
        out += body;
        if (descriptor) {
            // The descriptor carries the values left as zero in the local header; the central
            // record holds them in either case.
            AppendLe32(out, 0x08074B50);
            AppendLe32(out, crc);
            AppendLe32(out, compressed);
            AppendLe32(out, size);
        }

        AppendLe32(central, 0x02014B50);
        AppendLe16(central, 0x031E);  // made by: Unix, 3.0
        AppendLe16(central, 20);
        AppendLe16(central, m.flags);
        AppendLe16(central, m.method);
        AppendLe16(central, m.dos_time);
        AppendLe16(central, m.dos_date);
        AppendLe32(central, crc);
        AppendLe32(central, compressed);
        AppendLe32(central, size);
        AppendLe16(central, name_length);
        AppendLe16(central, extra_length);
        AppendLe16(central, comment_length);
        AppendLe16(central, 0);  // disk
        AppendLe16(central, 0);  // internal attributes
        const bool dir = !m.name.empty() && m.name.back() == '/';
        // The upper 16 bits are the Unix mode, which readers use because the record names Unix as
        // its maker; 0x10 is the DOS directory bit. The unsigned suffix matters: 0100644 shifted
        // by 16 does not fit a signed 32-bit int.
        AppendLe32(central, dir ? (040755u << 16) | 0x10 : 0100644u << 16);
        AppendLe32(central, local);
        central += m.name + m.extra + m.comment;
    }
    where.central_directory = out.size();
    // Record positions need a second pass, since the directory's start is known only once all
    // member data is written.
    size_t at = out.size();
    for (const ZipMember& m : members) {
        where.central_records.push_back(at);
        // 46 is the fixed part of a central record as appended above: a 5-byte name with no extra
        // field or comment puts the next record 51 bytes on.
        at += 46 + m.name.size() + m.extra.size() + m.comment.size();
    }
    out += central;
    where.end_record = out.size();
    AppendLe32(out, 0x06054B50);
    AppendLe16(out, 0);
    AppendLe16(out, 0);
    // The count appears twice, for this disk and for the whole archive, which are the same on a
    // single disk.
    AppendLe16(out, count);
    AppendLe16(out, count);
    AppendLe32(out, Field32(central.size(), "central directory"));
    AppendLe32(out, Field32(where.central_directory, "central directory offset"));
    AppendLe16(out, Field16(comment.size(), "archive comment"));
    out += comment;
    // Filled in only at the end, so a throw leaves the caller's layout untouched.
    if (layout) *layout = where;
    return out;
}

}  // namespace zipwrite

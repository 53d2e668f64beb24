// Builds the package container's zip archive from a payload folder.
//
//   mkcrate OUT ROOT MEMBER...
//
// Members are paths below ROOT, written in the order given. A name ending in '/' is a directory
// entry; directory entries and empty files are stored, every other file is deflated, however
// small. No data descriptors, no encryption, no zip64; every offset counts from the archive's
// first byte, so the archive can be placed anywhere in a larger file.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "mkcrate: %s\n", what.c_str());
    std::exit(1);
}

void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot open " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Deflate(const std::string& data) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        Fail("deflateInit2 failed");
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) Fail("deflate failed");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A fixed time (2024-01-01 00:00) keeps the archive the same from build to build.
constexpr uint32_t kDosTime = 0;
constexpr uint32_t kDosDate = ((2024 - 1980) << 9) | (1 << 5) | 1;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) Fail("usage: mkcrate OUT ROOT MEMBER...");
    const std::string out_path = argv[1];
    const std::string root = argv[2];
    std::string archive, central;
    uint32_t count = 0;
    for (int i = 3; i < argc; ++i, ++count) {
        const std::string name = argv[i];
        if (name.empty() || name.size() > 0xFFFF) Fail("bad member name '" + name + "'");
        const bool dir = name.back() == '/';
        const std::string data = dir ? std::string() : ReadFile(root + "/" + name);
        const bool stored = dir || data.empty();
        const std::string body = stored ? data : Deflate(data);
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        const uint32_t method = stored ? 0 : 8;
        if (archive.size() > 0xFFFFFFFFu - body.size() - 1024) Fail("archive too large for zip");
        const auto local_offset = static_cast<uint32_t>(archive.size());

        Put32(archive, 0x04034B50);
        Put16(archive, 20);  // version needed: 2.0
        Put16(archive, 0);   // flags
        Put16(archive, method);
        Put16(archive, kDosTime);
        Put16(archive, kDosDate);
        Put32(archive, crc);
        Put32(archive, static_cast<uint32_t>(body.size()));
        Put32(archive, static_cast<uint32_t>(data.size()));
        Put16(archive, static_cast<uint32_t>(name.size()));
        Put16(archive, 0);
        archive += name;
        archive += body;

        Put32(central, 0x02014B50);
        Put16(central, 0x031E);  // made by Unix, 3.0: the attributes below are Unix modes
        Put16(central, 20);
        Put16(central, 0);
        Put16(central, method);
        Put16(central, kDosTime);
        Put16(central, kDosDate);
        Put32(central, crc);
        Put32(central, static_cast<uint32_t>(body.size()));
        Put32(central, static_cast<uint32_t>(data.size()));
        Put16(central, static_cast<uint32_t>(name.size()));
        Put16(central, 0);  // extra
        Put16(central, 0);  // comment
        Put16(central, 0);  // disk
        Put16(central, 0);  // internal attributes
        Put32(central, (dir ? (040755u << 16) | 0x10 : 0100644u << 16));
        Put32(central, local_offset);
        central += name;
    }
    if (count > 0xFFFF) Fail("too many members for zip");
    const auto central_offset = static_cast<uint32_t>(archive.size());
    archive += central;
    Put32(archive, 0x06054B50);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, count);
    Put16(archive, count);
    Put32(archive, static_cast<uint32_t>(central.size()));
    Put32(archive, central_offset);
    Put16(archive, 0);  // no comment: the end record is the archive's last 22 bytes

    const std::string tmp_path = out_path + ".tmp";
    {
        std::ofstream out(tmp_path, std::ios::binary | std::ios::trunc);
        out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
        if (!out.flush()) Fail("cannot write " + tmp_path);
    }
    if (std::rename(tmp_path.c_str(), out_path.c_str()) != 0) Fail("cannot rename to " + out_path);
    return 0;
}

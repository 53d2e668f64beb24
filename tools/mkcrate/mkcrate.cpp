// Builds the package container's zip archive from a payload folder.
//
//   mkcrate OUT ROOT MEMBER...
//
// Members are paths below ROOT, written in the order given. A name ending in '/' is a directory
// entry; directory entries and empty files are stored, every other file is deflated, however
// small. No data descriptors, no encryption, no comment; every offset counts from the archive's
// first byte, so the archive can be placed anywhere in a larger file.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/zipwrite/zip_write.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "mkcrate: %s\n", what.c_str());
    std::exit(1);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot open " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fixed date (2024-01-01 00:00) keeps the archive the same from build to build.
constexpr uint16_t kDosDate = ((2024 - 1980) << 9) | (1 << 5) | 1;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) Fail("usage: mkcrate OUT ROOT MEMBER...");
    const std::string out_path = argv[1];
    const std::string root = argv[2];
    if (argc - 3 > 0xFFFF) Fail("too many members for zip");
    std::vector<zipwrite::ZipMember> members;
    uint64_t total = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string name = argv[i];
        if (name.empty() || name.size() > 0xFFFF) Fail("bad member name '" + name + "'");
        const bool dir = name.back() == '/';
        std::string data = dir ? std::string() : ReadFile(root + "/" + name);
        total += data.size();
        if (total > 0xF0000000u) Fail("payload too large for zip");
        const uint16_t method = data.empty() ? 0 : 8;
        members.emplace_back(name, std::move(data), method);
        members.back().dos_date = kDosDate;
    }
    const std::string archive = zipwrite::BuildZip(members);

    const std::string tmp_path = out_path + ".tmp";
    {
        std::ofstream out(tmp_path, std::ios::binary | std::ios::trunc);
        out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
        if (!out.flush()) Fail("cannot write " + tmp_path);
    }
    if (std::rename(tmp_path.c_str(), out_path.c_str()) != 0) Fail("cannot rename to " + out_path);
    return 0;
}

/*
 * Opens real directories through the file layer and reads back file contents and times.
 */
#include "tests/support/real_files.h"

#include <sys/stat.h>

#include <vector>

#include "core/file/unix/posix_dir.h"

namespace test_support {

std::u16string WidenPath(const std::string& path) {
    std::u16string wide;
    // Byte 0xE9 becomes U+F8E9. The loop variable is unsigned because a negative char would pass
    // as ASCII.
    for (unsigned char b : path) wide.push_back(static_cast<char16_t>(b < 0x80 ? b : 0xF800 + b));
    return wide;
}

std::unique_ptr<rio_dir> OpenRealDir(const std::string& path) {
    std::unique_ptr<rio_dir> current(OpenCurrentDir());
    return std::unique_ptr<rio_dir>(current->OpenDir(WidenPath(path).c_str()));
}

std::string ReadToEnd(i_file& file, uint64_t chunk) {
    std::string out;
    std::vector<char> buffer(chunk);
    for (;;) {
        uint64_t n = 0;
        file.Read(buffer.data(), chunk, n);
        // Appended before the error check, so bytes delivered by a failing read are kept.
        out.append(buffer.data(), n);
        if (n == 0 || file.error.Failed()) return out;
    }
}

std::pair<int64_t, int64_t> FileTimes(const std::string& path) {
    struct stat data;
    if (stat(path.c_str(), &data) != 0) return {-1, -1};
    // Fractions of a millisecond are cut off: 5 s and 1999999 ns give 5001.
    auto ms = [](const timespec& t) { return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000; };
    return {ms(data.st_mtim), ms(data.st_atim)};
}

}  // namespace test_support

// Directory objects of the real file system for tests, and what tests read back from files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/include/file/dir.h"

namespace test_support {

// A system path as a UTF-16 file name: ASCII stays, every byte from 0x80 on becomes U+F800 +
// byte, which the file-name encoding turns back into that byte whatever the charset.
std::u16string WidenPath(const std::string& path);

// The POSIX directory object of an absolute path (it need not exist).
std::unique_ptr<rio_dir> OpenRealDir(const std::string& path);

// Reads `file` from its position in pieces of `chunk` bytes until a read delivers nothing or
// fails; the file's error stays on it.
std::string ReadToEnd(i_file& file, uint64_t chunk = 4096);

// The modification and access times of `path` in milliseconds since 1970 (-1 when missing).
std::pair<int64_t, int64_t> FileTimes(const std::string& path);

}  // namespace test_support

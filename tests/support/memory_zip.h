// Archives held in memory files, for tests of code that reads through a zip directory.
#pragma once

#include <memory>
#include <string>

#include "core/include/file/dir.h"

namespace test_support {

// A memory file holding `bytes`, positioned at its start; the caller owns it.
ri_file* MemoryFileWith(const std::string& bytes);

// The zip archive in `bytes` (BuildZip), or null when it cannot be opened.
std::unique_ptr<si_dir> OpenZipBytes(const std::string& bytes);

}  // namespace test_support

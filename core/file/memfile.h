// Common::MemoryFile: a random-access read/write file whose bytes live in one buffer in memory.
#pragma once

#include "core/include/file/file.h"

namespace Common {

// Holds at most kMemoryFileLimit bytes; a write at or past the limit writes nothing and sets no
// error (the inline Write then reports a full disk). The position may lie anywhere.
class MemoryFile : public rio_file {
public:
    // The first byte, followed after Size() bytes by a zero byte; null while the file is empty.
    // Valid until the next Write or Truncate.
    virtual const unsigned char* GetData() = 0;
};

constexpr uint64_t kMemoryFileLimit = 0x40000000;

}  // namespace Common

// A new, empty memory file at position 0, owned by the caller.
Common::MemoryFile* CreateMemoryFile();

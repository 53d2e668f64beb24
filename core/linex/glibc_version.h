// The version of the running C library.
#pragma once

namespace LinuxEx {

struct LibraryVersion {
    int major;
    int minor;
    int patch;
};

// True when the running C library is older than the given version.
bool IsGlibcOlderThan(const LibraryVersion& version);

}  // namespace LinuxEx

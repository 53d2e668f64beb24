// Directories for temporary mounts, and unmounting them.
#pragma once

#include <cstddef>
#include <string>

namespace LinuxEx {

// Every temporary mount directory is this prefix and six characters; the lock layer knows
// the files under them by it.
inline constexpr char kTempMountDirPrefix[] = "/tmp/.mnt_net_";
constexpr size_t kTempMountDirLength = sizeof kTempMountDirPrefix - 1 + 6;

// Creates a new directory "/tmp/.mnt_net_XXXXXX" that only its owner can read; out receives
// its path (empty on failure).
bool CreateTempMountDir(std::string& out);

// True when the path exists or was created (mode 0700); false when it cannot be examined or
// created.
bool CreateDirIfMissing(const std::string& path);

constexpr unsigned kUnmountForce = 1;      // force as a last resort
constexpr unsigned kUnmountRetryBusy = 2;  // retry while the file system is busy

// True when the path was unmounted. With a C library of 2.11 or newer this is a lazy detach,
// whatever the flags say.
bool UnmountDir(const std::string& path, unsigned flags);

}  // namespace LinuxEx

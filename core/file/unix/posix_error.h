// Errors of the POSIX files and directories: errno translated into the codes of the file layer.
#pragma once

#include <cstdint>

#include "core/common/error.h"

// The source that the error sites and assertions of the POSIX files and directories name.
inline constexpr char kPosixSource[] = "core/file/unix/posixsp";

// An error with the catalog message `message` and the paths as its narrow parameters "path"
// (one path) or "path1" and "path2" (two paths); no path gives a plain message record.
Common::Error MakePathError(uint32_t code, uint32_t message, const char* path1, const char* path2,
                            const Common::ErrorSite& site) noexcept;

// The error of a failed system call: errno, read first, may replace code and message (a missing
// file, a refused access, a full disk...); errno is attached as the POSIX cause. Call it directly
// after the failing call.
Common::Error MakePosixError(uint32_t code, uint32_t message, const char* path1, const char* path2,
                             const Common::ErrorSite& site) noexcept;

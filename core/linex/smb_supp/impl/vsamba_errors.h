// The errors that the browser builds from the SMB helper's exit statuses.
#pragma once

#include <string>

#include "core/common/error.h"

constexpr int kVsambaAccessDenied = 5;
constexpr int kVsambaHostDown = 6;
constexpr int kVsambaOutOfMemory = 12;

// A failed "status" query of `host_name`: 0x590051 with the host name, caused by what the
// status means.
Common::Error GetVsambaError(int status, const std::u16string& host_name);

// A failed share listing (a status other than 0 and 5).
Common::Error GetShareListingError(int status);

// A failed mount (a status other than 0 and 5), before MakeMountShareError wraps it.
Common::Error GetMountStatusError(int status);

// 0x590050 naming the share, caused by `cause`.
Common::Error MakeMountShareError(const Common::ErrorSite& site, const std::u16string& share,
                                  const Common::Error& cause);

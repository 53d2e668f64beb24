// The zip writer of the tests (tools/zipwrite), and little-endian stores for damaging its
// records on purpose.
#pragma once

#include <cstdint>
#include <string>

#include "tools/zipwrite/zip_write.h"

namespace test_support {

using zipwrite::BuildZip;
using zipwrite::Crc32;
using zipwrite::Deflate;
using zipwrite::ZipLayout;
using zipwrite::ZipMember;

// Little-endian stores into `bytes` at `at`; the field must lie inside `bytes`.
void Put16(std::string& bytes, size_t at, uint16_t value);
void Put32(std::string& bytes, size_t at, uint32_t value);
void Put64(std::string& bytes, size_t at, uint64_t value);

}  // namespace test_support

#include "tests/support/zip_writer.h"

#include "core/common/byte_order.h"

namespace test_support {

namespace {

// The `size` bytes at `at`, which must lie inside `bytes`.
char* Field(std::string& bytes, size_t at, size_t size) {
    return &bytes.at(at + size - 1) - (size - 1);
}

}  // namespace

void Put16(std::string& bytes, size_t at, uint16_t value) {
    Common::StoreLe16(Field(bytes, at, 2), value);
}

void Put32(std::string& bytes, size_t at, uint32_t value) {
    Common::StoreLe32(Field(bytes, at, 4), value);
}

void Put64(std::string& bytes, size_t at, uint64_t value) {
    Common::StoreLe64(Field(bytes, at, 8), value);
}

}  // namespace test_support

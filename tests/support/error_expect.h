// Checks a Common::Error against its expected code, catalog message and error site.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "core/common/error.h"

namespace test_support {

struct ExpectedError {
    uint32_t code;
    uint32_t message;  // catalog message number; 0: the record carries no text
    const char* file;
    const char* function;
    int32_t line;
};

// The head record of `error` must match `expected`.
::testing::AssertionResult ErrorIs(const Common::Error& error, const ExpectedError& expected);

// True when some record of the chain has `code`.
bool ChainHasCode(const Common::Error& error, uint32_t code);

}  // namespace test_support

// The number of allocations made through the global operator new in the tests' program.
#pragma once

#include <cstddef>

namespace por_test {

size_t AllocationCount();

}  // namespace por_test

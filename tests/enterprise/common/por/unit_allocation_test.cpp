// Equality and order allocate nothing of their own.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "enterprise/common/por/unit_compare.h"
#include "enterprise/common/por/unit_equality.h"
#include "tests/enterprise/common/por/allocation_counter.h"
#include "tests/enterprise/common/por/random_units.h"

namespace {

using namespace por_test;

// Without errors: their comparison copies parameter names. The property names are short enough
// that the two a composite comparison keeps fit their strings' own buffers.
TEST(PorUnitAllocationTest, EqualityAndOrderAllocateNothing) {
    RandomTreeOptions options;
    options.errors = false;
    std::vector<UnitPtr> pool;
    for (uint64_t seed = 0; seed < 60; ++seed) {
        std::mt19937_64 random(seed);
        pool.push_back(RandomUnit(random, options));
    }
    const size_t before = AllocationCount();
    int sum = 0;
    for (const UnitPtr& a : pool) {
        for (const UnitPtr& b : pool) {
            sum += Por::Util::CompareUnits(*a, *b) + Por::Util::UnitLess(*a, *b);
            sum += Por::Util::UnitEqual(*a, *b) + Por::Util::UnitValueEqual(*a, *b);
        }
    }
    EXPECT_EQ(AllocationCount(), before);
    EXPECT_NE(sum, 0);
}

TEST(PorUnitAllocationTest, TheCounterSeesAllocations) {
    const size_t before = AllocationCount();
    const auto block = std::make_unique<int>(1);
    EXPECT_GT(AllocationCount(), before);
}

}  // namespace

// Properties of the unit order over random trees: antisymmetry, agreement with UnitEqual, and
// transitivity where the order has it (no traits, one list of property names).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "enterprise/common/por/unit_compare.h"
#include "enterprise/common/por/unit_equality.h"
#include "tests/enterprise/common/por/random_units.h"

namespace {

using namespace por_test;

// Trees from consecutive seeds, each built twice, so that equal trees that are different
// objects are in the pool too.
std::vector<UnitPtr> MakePool(const RandomTreeOptions& options, uint64_t first_seed, int count) {
    std::vector<UnitPtr> pool;
    for (int i = 0; i < count; ++i) {
        for (int copy = 0; copy < 2; ++copy) {
            std::mt19937_64 random(first_seed + static_cast<uint64_t>(i));
            pool.push_back(RandomUnit(random, options));
        }
    }
    return pool;
}

TEST(PorUnitOrderPropertyTest, OrderIsAntisymmetricAndZeroForEqualUnits) {
    RandomTreeOptions options;
    const std::vector<UnitPtr> pool = MakePool(options, 1000, 200);
    size_t equal_pairs = 0;
    for (const UnitPtr& a : pool) {
        for (const UnitPtr& b : pool) {
            const int ab = Por::Util::CompareUnits(*a, *b);
            const int ba = Por::Util::CompareUnits(*b, *a);
            ASSERT_EQ(ab, -ba) << Describe(*a) << " / " << Describe(*b);
            if (Por::Util::UnitEqual(*a, *b)) {
                ++equal_pairs;
                ASSERT_EQ(ab, 0) << Describe(*a) << " / " << Describe(*b);
            }
        }
    }
    // Every tree equals at least itself and its copy.
    EXPECT_GE(equal_pairs, 2 * pool.size());
}

TEST(PorUnitOrderPropertyTest, OrderIsTransitiveWithoutTraitsAndWithOneNameList) {
    RandomTreeOptions options;
    options.traits = false;
    options.one_name_list = true;
    options.depth = 2;
    const std::vector<UnitPtr> pool = MakePool(options, 5000, 40);
    const size_t n = pool.size();
    std::vector<int> order(n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            order[i * n + j] = Por::Util::CompareUnits(*pool[i], *pool[j]);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            ASSERT_EQ(order[i * n + j], -order[j * n + i]);
            for (size_t k = 0; k < n; ++k) {
                const int ij = order[i * n + j];
                const int jk = order[j * n + k];
                const int ik = order[i * n + k];
                if (ij <= 0 && jk <= 0) {
                    ASSERT_LE(ik, 0) << Describe(*pool[i]) << " / " << Describe(*pool[j]) << " / "
                                     << Describe(*pool[k]);
                    if (ij < 0 || jk < 0) {
                        ASSERT_LT(ik, 0) << Describe(*pool[i]) << " / " << Describe(*pool[j])
                                         << " / " << Describe(*pool[k]);
                    }
                }
            }
        }
    }
}

}  // namespace

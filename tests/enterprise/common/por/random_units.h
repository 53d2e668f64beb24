// Random unit trees for the object model's property and allocation tests. Values come from
// small sets, so that equal and nearly equal trees are frequent.
#pragma once

#include <random>

#include "tests/enterprise/common/por/test_units.h"

namespace por_test {

struct RandomTreeOptions {
    int depth = 3;               // levels of arrays, composites and trait values below the root
    bool traits = true;          // units may carry traits
    bool one_name_list = false;  // every composite holds the properties a, b and c
    bool errors = true;          // error values may occur
};

// A tree of every kind without NaN values; composites hold distinct, non-empty property names in
// name order.
UnitPtr RandomUnit(std::mt19937_64& random, const RandomTreeOptions& options);

}  // namespace por_test

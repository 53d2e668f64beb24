// The type traits of the time types.
#pragma once

#include "enterprise/serialize/meta_info.h"

namespace Serialization {
namespace {

const std::vector<TraitList> kTimeTypeTraits = MakeTypeTraitLists({
    "Common::TimePeriod",
    "Common::TimeInterval",
});

}  // namespace
}  // namespace Serialization

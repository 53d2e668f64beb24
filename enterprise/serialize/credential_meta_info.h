// The type traits of the credential types.
#pragma once

#include "enterprise/serialize/meta_info.h"

namespace Serialization {
namespace {

const std::vector<TraitList> kCredentialTypeTraits = MakeTypeTraitLists({
    "Common::Credentials",
    "AccessManagement::Logon",
});

}  // namespace
}  // namespace Serialization

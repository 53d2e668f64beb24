// The credential declarations, built at start-up. This file's descriptors come before its
// name constants.
// The constants are built in the order of these includes.
// clang-format off
#include "enterprise/serialize/meta_info_descriptors.h"
#include "enterprise/serialize/meta_info_names.h"
#include "enterprise/serialize/credential_meta_info.h"
// clang-format on
#include "enterprise/serialize/meta_info_detail.h"

namespace Serialization::detail {

MetaInfoView GetCredentialMetaInfo() {
    return {kNameConstants, kObjectDescriptors, &kCredentialTypeTraits, nullptr, nullptr, nullptr};
}

}  // namespace Serialization::detail

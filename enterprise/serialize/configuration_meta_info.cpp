// The configuration declarations, built at start-up.
// The constants are built in the order of these includes.
// clang-format off
#include "enterprise/serialize/meta_info_names.h"
#include "enterprise/serialize/meta_info_descriptors.h"
#include "enterprise/serialize/configuration_meta_info.h"
// clang-format on
#include "enterprise/serialize/meta_info_detail.h"

namespace Serialization::detail {

MetaInfoView GetConfigurationMetaInfo() {
    return {kNameConstants,    kObjectDescriptors, &kConfigurationTypeTraits,
            &kLogonTypeTraits, &kLogonFieldTraits, nullptr};
}

}  // namespace Serialization::detail

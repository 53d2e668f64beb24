// The time declarations, built at start-up.
// The constants are built in the order of these includes.
// clang-format off
#include "enterprise/serialize/meta_info_names.h"
#include "enterprise/serialize/meta_info_descriptors.h"
#include "enterprise/serialize/time_meta_info.h"
// clang-format on
#include "enterprise/serialize/meta_info_detail.h"

namespace Serialization::detail {

MetaInfoView GetTimeMetaInfo() {
    return {kNameConstants, kObjectDescriptors, &kTimeTypeTraits, nullptr, nullptr, nullptr};
}

}  // namespace Serialization::detail

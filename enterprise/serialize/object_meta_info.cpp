// The declarations of serialized objects alone, built at start-up.
#include "enterprise/serialize/meta_info_descriptors.h"
#include "enterprise/serialize/meta_info_detail.h"

namespace Serialization::detail {

MetaInfoView GetObjectMetaInfo() {
    return {nullptr, kObjectDescriptors, nullptr, nullptr, nullptr, nullptr};
}

}  // namespace Serialization::detail

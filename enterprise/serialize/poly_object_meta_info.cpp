// The declarations of polymorphic serialized objects, built at start-up.
#include "enterprise/serialize/meta_info_descriptors.h"
#include "enterprise/serialize/meta_info_detail.h"

namespace Serialization {
namespace {

const NameDescriptor kPolyTypeDescriptor("polyType");

}  // namespace
}  // namespace Serialization

namespace Serialization::detail {

MetaInfoView GetPolyObjectMetaInfo() {
    return {nullptr, kObjectDescriptors, nullptr, nullptr, nullptr, &kPolyTypeDescriptor};
}

}  // namespace Serialization::detail

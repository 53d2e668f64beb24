// Test seam: the meta-information constants that the program's own files built at start-up.
#pragma once

#include <string>
#include <vector>

#include "enterprise/serialize/meta_info.h"

namespace Serialization::detail {

constexpr size_t kNameConstantCount = 6;
constexpr size_t kObjectDescriptorCount = 2;

// What one file built; null where the file builds no such constant.
struct MetaInfoView {
    const NameConstant* const* names;          // kNameConstantCount
    const NameDescriptor* const* descriptors;  // kObjectDescriptorCount
    const std::vector<TraitList>* type_traits;
    const TraitList* logon_traits;
    const FieldTraitMap* logon_field_traits;
    const NameDescriptor* poly_type;
};

MetaInfoView GetConfigurationMetaInfo();
MetaInfoView GetScheduleMetaInfo();
MetaInfoView GetTimeMetaInfo();
MetaInfoView GetCredentialMetaInfo();
MetaInfoView GetObjectMetaInfo();
MetaInfoView GetPolyObjectMetaInfo();

// "true", "1", "false", "0".
std::vector<const std::u16string*> GetBooleanTexts();

}  // namespace Serialization::detail

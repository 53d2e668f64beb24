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
    const NameConstant* const* names = nullptr;          // kNameConstantCount
    const NameDescriptor* const* descriptors = nullptr;  // kObjectDescriptorCount
    const TraitList* logon_traits = nullptr;
    const FieldTraitMap* logon_field_traits = nullptr;
    const std::vector<TraitList>* type_traits = nullptr;
    const NameDescriptor* poly_type = nullptr;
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

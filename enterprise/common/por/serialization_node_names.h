// The node names of serialized units. Each file that includes this header builds its own copies
// in its static initialiser.
#pragma once

#include <string>

#include "enterprise/serialize/meta_info_descriptors.h"

namespace Por {
namespace {

// Containers.
const std::string kVectorNodeName = "vector";
// These strings are built at run time during start-up. A function of an including file that is
// called from another file's static initialiser may run before they exist.
const std::string kMapNodeName = "map";
const std::string kMultimapNodeName = "multimap";
const std::string kSetNodeName = "set";
const std::string kListNodeName = "list";
const std::string kItemNodeName = "item";
// Pointers.
const std::string kAutoPtrNodeName = "auto_ptr";
const std::string kRawPtrNodeName = "raw_ptr";
const std::string kSharedPtrNodeName = "shared_ptr";
const std::string kPtrValueNodeName = "ptr_value";
const std::string kPtrMarkNodeName = "ptr_mark";
// Serialized objects.
const std::string kClassIdNodeName = Serialization::kClassIdDescriptor.name;
// The text comes from the descriptor instead of being spelled out here, so the two cannot drift
// apart.
const std::string kObjectNodeName = Serialization::kObjectDescriptor.name;
// Optional values.
const std::string kOptionalTypeNodeName = "optional_type";
const std::string kIsNullNodeName = "is_null";
const std::string kOptionalNodeName = "optional";
const std::string kIsInitNodeName = "is_init";
// Checked values.
const std::string kCheckedTypeNodeName = "checked_type";
const std::string kValueNodeName = "value";

// Lists the names above in their order of declaration; a new name has to be added here by hand.
// The array holds addresses only, and these differ between including files, so names must be
// compared by text, not by pointer.
const std::string* const kNodeNames[] = {
    &kVectorNodeName,    &kMapNodeName,          &kMultimapNodeName, &kSetNodeName,
    &kListNodeName,      &kItemNodeName,         &kAutoPtrNodeName,  &kRawPtrNodeName,
    &kSharedPtrNodeName, &kPtrValueNodeName,     &kPtrMarkNodeName,  &kClassIdNodeName,
    &kObjectNodeName,    &kOptionalTypeNodeName, &kIsNullNodeName,   &kOptionalNodeName,
    &kIsInitNodeName,    &kCheckedTypeNodeName,  &kValueNodeName,
};

}  // namespace
}  // namespace Por

// The name descriptors of serialized objects. Each file that includes this header builds its
// own copies in its static initialiser.
#pragma once

#include <memory>

#include "enterprise/serialize/meta_info.h"

namespace Serialization {
namespace {

const NameDescriptor kClassIdDescriptor("ClassID");
const NameDescriptor kObjectDescriptor("Object");
const std::shared_ptr<void> kNoObject;

const NameDescriptor* const kObjectDescriptors[] = {&kClassIdDescriptor, &kObjectDescriptor};

}  // namespace
}  // namespace Serialization

// The name constants of the serialization layer. Each file that includes this header builds
// its own copies in its static initialiser.
#pragma once

#include "enterprise/serialize/meta_info.h"

namespace Serialization {
namespace {

const NameConstant kTimeNowOffsetName("TimeNowOffset");
const NameConstant kCacheReadDisabledName("CacheReadDisabled");
const NameConstant kChannelIdName("ChannelID");
const NameConstant kChannelCreationName("ChannelCreation");
const NameConstant kChannelRemovalName("ChannelRemoval");
const NameConstant kChannelErrorName("ChannelError");

const NameConstant* const kNameConstants[] = {
    &kTimeNowOffsetName,   &kCacheReadDisabledName, &kChannelIdName,
    &kChannelCreationName, &kChannelRemovalName,    &kChannelErrorName,
};

}  // namespace
}  // namespace Serialization

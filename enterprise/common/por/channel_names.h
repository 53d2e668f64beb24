// The names of the channel and cache settings. Each file that includes this header builds its
// own copies in its static initialiser.
#pragma once

#include "enterprise/common/por/name.h"
#include "enterprise/common/strings/ascii.h"
#include "enterprise/common/strings/utf8.h"

namespace Por {
namespace {

// Widened to UTF-16 and converted back to UTF-8, as every UTF-16 name of the library is: the
// name keeps its own text and has hash 0.
Name MakeChannelName(const char* text) {
    return Name(Common::MakeUtf8String(Common::CopyAsciiToWide(text).get()));
}

const Name kTimeNowOffsetName = MakeChannelName("TimeNowOffset");
const Name kCacheReadDisabledName = MakeChannelName("CacheReadDisabled");
const Name kChannelIdName = MakeChannelName("ChannelID");
const Name kChannelCreationName = MakeChannelName("ChannelCreation");
const Name kChannelRemovalName = MakeChannelName("ChannelRemoval");
const Name kChannelErrorName = MakeChannelName("ChannelError");

const Name* const kChannelNames[] = {
    &kTimeNowOffsetName,   &kCacheReadDisabledName, &kChannelIdName,
    &kChannelCreationName, &kChannelRemovalName,    &kChannelErrorName,
};

}  // namespace
}  // namespace Por

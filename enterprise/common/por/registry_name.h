// The name of the registry channel. Each file that includes this header builds its own copy in
// its static initialiser.
#pragma once

#include <string>

#include "enterprise/common/strings/utf8.h"

namespace Por {
namespace {

const std::u16string kRegistryName = Common::U16StringFromUtf8("Registry");

}  // namespace
}  // namespace Por

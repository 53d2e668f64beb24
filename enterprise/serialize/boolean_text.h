// The textual forms of a boolean in serialized data.
#pragma once

#include <string>

#include "enterprise/common/strings/utf8.h"

namespace Serialization {
namespace {

const std::u16string kTrueText = Common::U16StringFromUtf8("true");
const std::u16string kTrueDigit = Common::U16StringFromUtf8("1");
const std::u16string kFalseText = Common::U16StringFromUtf8("false");
const std::u16string kFalseDigit = Common::U16StringFromUtf8("0");

}  // namespace
}  // namespace Serialization

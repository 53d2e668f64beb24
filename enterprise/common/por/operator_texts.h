// The texts of the expression operators. Each file that includes this header builds its own
// copies in its static initialiser.
#pragma once

#include <string>

namespace Por {
namespace {

const std::u16string kPlusOperatorText = u"+";
const std::u16string kArrowOperatorText = u"->";

const std::u16string* const kOperatorTexts[] = {&kPlusOperatorText, &kArrowOperatorText};

}  // namespace
}  // namespace Por

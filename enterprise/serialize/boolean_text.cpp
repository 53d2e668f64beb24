// The textual forms of a boolean, built at start-up.
#include "enterprise/serialize/boolean_text.h"

#include "enterprise/serialize/meta_info_detail.h"

namespace Serialization::detail {

std::vector<const std::u16string*> GetBooleanTexts() {
    return {&kTrueText, &kTrueDigit, &kFalseText, &kFalseDigit};
}

}  // namespace Serialization::detail

/*
 * Appends the text of an error argument without reading the segments; a value of another kind is
 * reported and adds nothing.
 */
#include <string>
#include <variant>

#include "core/common/safe_assert.h"
#include "text_format/subformats.h"

namespace TextFormat {

namespace {

constexpr char kSourceFile[] = "text_format/error_subformat";

}  // namespace

void ErrorSubformat::Format(std::u16string& out, const Value& value, const Segments&) {
    const Common::Error* error = std::get_if<Common::Error>(&value);
    if (error == nullptr) {
        Common::SafeAssert("false", kSourceFile, 18);
        return;
    }
    // Made for the first error and kept for later ones.
    if (error_format_ == nullptr) error_format_ = CreateErrorFormat();
    out += error_format_->Format(*error);
}

}  // namespace TextFormat

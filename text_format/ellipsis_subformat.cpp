#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <variant>

#include "core/common/safe_assert.h"
#include "text_format/icu_text.h"
#include "text_format/option_readers.h"
#include "text_format/subformats.h"

namespace TextFormat {

namespace {

constexpr char kSourceFile[] = "text_format/ellipsis_subformat";
// No display is wider; a wider padding would only exhaust memory.
constexpr int32_t kMaxWidth = 65535;
constexpr size_t kEllipsisLength = 3;

// Where `text` is cut so that the text before the cut and "..." fit `width` (more than 3):
// at the last word boundary that fits, else at the width itself.
size_t CutPosition(const std::u16string& text, size_t width) {
    const size_t room = width - kEllipsisLength;
    const icu::UnicodeString icu_text = IcuText(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || words == nullptr) return std::u16string::npos;
    words->setText(icu_text);
    size_t cut = 0;
    for (int32_t boundary = words->following(0);
         boundary != icu::BreakIterator::DONE && static_cast<size_t>(boundary) <= room;
         boundary = words->next())
        cut = static_cast<size_t>(boundary);
    if (cut != 0) return cut;
    // No word ends in the room: cut there, but never between the halves of a surrogate pair.
    return U16_IS_TRAIL(text[room]) && U16_IS_LEAD(text[room - 1]) ? room - 1 : room;
}

void Pad(std::u16string& out, bool pad, size_t width) {
    if (pad && out.size() < width) out.append(width - out.size(), u' ');
}

}  // namespace

void EllipsisSubformat::Format(std::u16string& out, const Value& value, const Segments& segments) {
    const std::u16string* text = std::get_if<std::u16string>(&value);
    if (text == nullptr) {
        Common::SafeAssert("false", kSourceFile, 51);
        return;
    }
    int32_t read = 0;
    if (!ReadSigned32(TrimBlanks(segments[SEGMENT_STYLE]), read) || std::abs(read) > kMaxWidth) {
        Common::SafeAssert("false", kSourceFile, 56);
        out += *text;
        return;
    }
    const bool pad = read < 0;
    const size_t width = static_cast<size_t>(std::abs(read));
    if (width <= kEllipsisLength || width >= text->size()) {
        out += *text;
        Pad(out, pad, width);
        return;
    }
    const size_t cut = CutPosition(*text, width);
    if (cut == std::u16string::npos) {
        Common::SafeAssert("false", kSourceFile, 70);
        out += *text;
    } else {
        out.append(*text, 0, cut);
        out += u"...";
    }
    Pad(out, pad, width);
}

}  // namespace TextFormat

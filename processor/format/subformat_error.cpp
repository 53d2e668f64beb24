// "error": a Common::Error value in full, or its code, site identifier, message or one field.
#include <memory>
#include <string>

#include "core/common/safe_assert.h"
#include "processor/format/error_format.h"
#include "processor/format/subformat.h"
#include "processor/number_format.h"

namespace Processor {

namespace {

constexpr char kSourceFile[] = "processor/format/subformat_error";

// The style segment picks the part of the error to show; an empty or unknown style appends
// nothing, and Format then returns 0.
class SubformatError : public SubformatBase {
public:
    int32_t Format(const Variant& value, String& out, const Segments& segments) override {
        if (value.GetTag() != Variant::TError) {
            Common::SafeAssert("a->GetType() == Variant::TError", kSourceFile, __LINE__);
            value.CheckTag(Variant::TError);
        }
        const Common::Error error = value.GetError();
        const Common::ErrorInfo* record = error.GetHead();
        const String& style = segments[SEGMENT_STYLE];
        const int32_t before = out.length();
        if (style == u"full") {
            // Rendered into a string of its own, so the text already in `out` stays as it is
            // whatever the error format does with its target.
            String text;
            CreateErrorFormat()->Format(text, error);
            out.append(text);
        } else if (style == u"code") {
            AppendHex(out, Variant::FromULong(error.GetCode()));
        } else if (style == u"tag") {
            // The error may have no head record; its site identifier is then shown as 0.
            AppendHex(out, Variant::FromULong64(record != nullptr ? record->site_id : 0));
        } else if (style == u"message") {
            out.append(ErrorMessageText(error));
        } else if (style == u"field") {
            // The field's name comes from the segment after the style, as in
            // "{0,error,field,name}". That segment keeps its blanks and quote marks, so they would
            // count as part of the name.
            const String& field = segments[SEGMENT_EXTRA];
            std::string name;
            // Each UTF-16 unit is narrowed to one char, which keeps ASCII names as they are.
            for (int32_t i = 0; i < field.length(); ++i) {
                name.push_back(static_cast<char>(field.charAt(i)));
            }
            out.append(ErrorFieldText(error, name.c_str(), false));
        }
        return AppendedLength(out, before);
    }

private:
    static void AppendHex(String& out, const Variant& number) {
        String digits;
        CreateNumberFormat(kHexNumberFormat)->Format(digits, number, 0);
        out.append(u"0x").append(digits);
    }
};

}  // namespace

std::unique_ptr<SubformatBase> CreateSubformatError() { return std::make_unique<SubformatError>(); }

}  // namespace Processor

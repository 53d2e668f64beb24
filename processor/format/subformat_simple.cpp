// The rendering of a placeholder that names no subformat ("{0}").
#include <memory>

#include "processor/date_format.h"
#include "processor/format/error_format.h"
#include "processor/format/subformat.h"
#include "processor/number_format.h"
#include "processor/variant_interface.h"

namespace Processor {

namespace {

// The "Name" property of an interface value, "<description>" when that property is no string.
void AppendInterface(const Variant& value, String& out) {
    // Each step below needs the one before it, so a null object, type, access or holder passes
    // null down the chain and ends in the "<unknown interface>" text.
    const InterfaceType* type = value.GetType();
    InterfaceAccess* access = value.GetObject() != nullptr && type != nullptr
                                  ? type->GetInterfaceAccess(value.GetObject())
                                  : nullptr;
    auto* holder =
        access != nullptr
            ? static_cast<PropertyHolder*>(access->QueryInterface(kPropertyHolderInterfaceId))
            : nullptr;
    ValueProvider* property = holder != nullptr ? holder->FindProperty("Name") : nullptr;
    if (property == nullptr) {
        out.append(u"<unknown interface>");
    } else {
        Variant name;
        property->GetVariantValue(Variant::TString, name);
        property->Release();
        // The string was only asked for; the tag shows whether the property delivered one.
        if (name.GetTag() == Variant::TString) {
            out.append(name.GetString());
        } else {
            out.append(u'<')
                .append(icu::UnicodeString(holder->GetDescription(), -1, US_INV))
                .append(u'>');
        }
    }
    // Released last, because the branch above still reads the description from the holder.
    if (holder != nullptr) holder->Release();
}

// Appends one value as text, picking the form by the value's tag. The number and date formats are
// made at the first value that needs them and then kept, so Format changes the object and one
// instance must not run in two threads at once.
class SubformatSimple : public SubformatBase {
public:
    int32_t Format(const Variant& value, String& out, const Segments&) override {
        const int32_t before = out.length();
        switch (value.GetTag()) {
            case Variant::TDate:
                if (date_ == nullptr) date_ = CreateDateTimeFormat(kDateStyleShort);
                if (date_->Format(out, value.GetDouble()) == 0) out.append(u"<unknown>");
                break;
            case Variant::TDouble:
            case Variant::TLong:
            case Variant::TULong:
            case Variant::TLong64:
            case Variant::TULong64: {
                if (number_ == nullptr) number_ = CreateNumberFormat(kLocaleNumberFormat);
                // A number format replaces the content of its output, so writing straight into out
                // would wipe the text already there; the digits go through scratch_ instead. TLong
                // and TDouble follow the locale, while a TLong64 of 1234567 comes out as plain
                // "1234567" without grouping. A length of 0, as from a format that ICU could not
                // make, shows as "<unknown>".
                if (number_->Format(scratch_, value, 0) == 0) {
                    out.append(u"<unknown>");
                } else {
                    out.append(scratch_);
                }
                break;
            }
            case Variant::TString:
                out.append(value.GetString());
                break;
            case Variant::TInterface:
                AppendInterface(value, out);
                break;
            case Variant::TBinary:
                out.append(u"<binary data>");
                break;
            case Variant::TIdentifier:
                // The length -1 means zero-terminated, and the null codepage selects ICU's default
                // converter, unlike the description above, which is read as invariant characters.
                out.append(icu::UnicodeString(value.GetIdentifier(), -1,
                                              static_cast<const char*>(nullptr)));
                break;
            case Variant::TBool:
                out.append(value.GetBool() ? u"true" : u"false");
                break;
            case Variant::TError: {
                String text;
                CreateErrorFormat()->Format(text, value.GetError());
                out.append(text);
                break;
            }
            case Variant::TEmpty:
                // An empty variant is made visible here, while a TString of length 0 adds nothing.
                out.append(u"<void>");
                break;
            default:
                out.append(u"<unknown>");
                break;
        }
        return AppendedLength(out, before);
    }

private:
    std::unique_ptr<NumberFormat> number_;
    std::unique_ptr<DateFormat> date_;
    String scratch_;  // the number's text; kept so that its buffer is reused
};

}  // namespace

std::unique_ptr<SubformatBase> CreateSubformatSimple() {
    return std::make_unique<SubformatSimple>();
}

}  // namespace Processor

/*
 * Implements the life cycle and the conversions of the tagged value. The factories set the tag
 * together with the payload, and from then on the tag alone decides how CopyFrom duplicates the
 * payload, how Clear gives it back and how AsDouble and AsString read it. Texts are owned singly
 * and come from the variant allocator, while objects, buffers and error records are shared by
 * reference count. For interface values the conversions first ask the object for a value of the
 * wanted tag through ProvidedValue.
 */
#include "processor/variant.h"

#include <utility>

#include "enterprise/common/strings/ascii.h"
#include "enterprise/common/strings/base64.h"
#include "processor/binary_buffer.h"
#include "processor/date_format.h"
#include "processor/formaters_holder.h"
#include "processor/variant_allocator.h"
#include "processor/variant_interface.h"

namespace Processor {

namespace {

// Each byte becomes the unit of the same value.
String Widened(const std::string& narrow) {
    // The temporary wide copy lives until the end of the statement, by which time the String holds
    // its own characters.
    return String(Common::CopyAsciiToWide(narrow.c_str()).get());
}

// Fails also when ParseNumberText has set `value` but did not read the whole text. The error
// carries the text as a TString, even if it came from an identifier.
double TextAsDouble(const String& text) {
    double value = 0.0;
    if (!ParseNumberText(text, &value))
        throw FormatConversionError(Variant::FromString(text), Variant::TDouble);
    return value;
}

}  // namespace

Variant Variant::FromDate(UDate date) { return Make(TDate, &Payload::d, date); }

Variant Variant::FromDouble(double value) { return Make(TDouble, &Payload::d, value); }

// Widened to 64 bits so that TLong and TLong64 are read through the same field: -1 stays -1 in
// `payload_.i`.
Variant Variant::FromLong(int32_t value) { return Make(TLong, &Payload::i, int64_t{value}); }

Variant Variant::FromULong(uint32_t value) { return Make(TULong, &Payload::u, uint64_t{value}); }

Variant Variant::FromString(const icu::UnicodeString& text) {
    return Make(TString, &Payload::s, AllocString(text));
}

Variant Variant::FromLong64(int64_t value) { return Make(TLong64, &Payload::i, value); }

Variant Variant::FromULong64(uint64_t value) { return Make(TULong64, &Payload::u, value); }

Variant Variant::FromInterface(void* object, const InterfaceType* type) {
    Variant v(TInterface);
    v.payload_.p = object;
    v.aux_ = type;
    // The type object is not touched for a null object, so both pointers may be null; Clear makes
    // the same test.
    if (object != nullptr) type->AddObjectRef(object);
    return v;
}

Variant Variant::FromBinary(BinaryBuffer* buffer) {
    Variant v(TBinary);
    v.payload_.binary = buffer;
    if (buffer != nullptr) buffer->AddRef();
    return v;
}

Variant Variant::FromIdentifier(const char* text) {
    return Make(TIdentifier, &Payload::n, AllocNarrowString(text));
}

Variant Variant::FromBool(bool value) { return Make(TBool, &Payload::b, value); }

Variant Variant::FromError(const Common::Error& error) {
    Variant v(TError);
    v.payload_.error = error.GetHead();
    // Pairs with the ReleaseErrorInfo in Clear, so the records outlive `error` if need be.
    if (v.payload_.error != nullptr) Common::AddErrorInfoReference(v.payload_.error);
    return v;
}

Variant Variant::FromVariantTag() { return Variant(TVariant); }

Variant::Variant(const Variant& other) : tag_(TEmpty) {
    payload_.u = 0;
    // CopyFrom overwrites the payload without releasing it, so it may run only on a variant that
    // owns nothing.
    CopyFrom(other);
}

Variant::Variant(Variant&& other) noexcept
    : payload_(other.payload_), aux_(other.aux_), tag_(other.tag_) {
    // The payload has changed hands without a new reference or copy; an empty source keeps its
    // destructor from freeing it a second time.
    other.tag_ = TEmpty;
    other.payload_.u = 0;
    other.aux_ = nullptr;
}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        // The copy is made before the old value is dropped: if an allocation throws, this variant
        // is unchanged. The move then takes the copy over.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    // Without this test, Clear would free the very payload that is about to be taken.
    if (this != &other) {
        Clear();
        payload_ = other.payload_;
        aux_ = other.aux_;
        tag_ = other.tag_;
        other.tag_ = TEmpty;
        other.payload_.u = 0;
        other.aux_ = nullptr;
    }
    return *this;
}

Variant::~Variant() { Clear(); }

void Variant::CopyFrom(const Variant& other) {
    switch (other.tag_) {
        case TString:
            // Each variant needs its own string object, since Clear gives the object back without
            // counting users.
            payload_.s = AllocString(*other.payload_.s);
            break;
        case TIdentifier:
            payload_.n = AllocNarrowString(other.payload_.n->c_str());
            break;
        case TInterface:
            payload_.p = other.payload_.p;
            // Asks `other` for the type object because this variant's `aux_` is set only after the
            // switch.
            if (payload_.p != nullptr) other.GetType()->AddObjectRef(payload_.p);
            break;
        case TBinary:
            payload_.binary = other.payload_.binary;
            if (payload_.binary != nullptr) payload_.binary->AddRef();
            break;
        case TError:
            payload_.error = other.payload_.error;
            if (payload_.error != nullptr) Common::AddErrorInfoReference(payload_.error);
            break;
        default:
            payload_ = other.payload_;
            break;
    }
    aux_ = other.aux_;
    tag_ = other.tag_;
}

// Gives back what the tag says is owned and leaves TEmpty, so a second call does nothing. `aux_`
// is reset last because releasing an interface object needs its type.
void Variant::Clear() noexcept {
    switch (tag_) {
        case TString:
            FreeString(payload_.s);
            break;
        case TIdentifier:
            FreeNarrowString(payload_.n);
            break;
        case TInterface:
            if (payload_.p != nullptr) GetType()->ReleaseObject(payload_.p);
            break;
        case TBinary:
            if (payload_.binary != nullptr) payload_.binary->Release();
            break;
        case TError:
            if (payload_.error != nullptr) Common::ReleaseErrorInfo(payload_.error);
            break;
        default:
            break;
    }
    tag_ = TEmpty;
    payload_.u = 0;
    aux_ = nullptr;
}

void Variant::CheckTag(Tag tag) const {
    // Tags must be identical; a TLong does not pass for a TLong64, though both use the same field.
    if (tag_ != tag) throw FormatGetValueError(*this, tag);
}

// Finds the object's value provider, directly or by an interface query, and returns its value. The
// final tag check lets AsDouble and AsString read the payload field without testing it again.
Variant Variant::ProvidedValue(Tag tag) const {
    const InterfaceType* type = GetType();
    void* object = payload_.p;
    if (object == nullptr || type == nullptr) throw FormatConversionError(*this, tag);
    ValueProvider* provider = nullptr;
    bool queried = false;
    if (type->GetTypeId() == kValueProviderInterfaceId) {
        // The object itself is the provider here, and the variant's own reference keeps it alive;
        // nothing is to be released afterwards.
        provider = static_cast<ValueProvider*>(object);
    } else if (InterfaceAccess* access = type->GetInterfaceAccess(object)) {
        provider = static_cast<ValueProvider*>(access->QueryInterface(kValueProviderInterfaceId));
        queried = provider != nullptr;
    }
    if (provider == nullptr) throw FormatConversionError(*this, tag);
    // The queried reference goes also when the provider or the tag check throws.
    struct Releaser {
        ValueProvider* provider;
        ~Releaser() {
            if (provider != nullptr) provider->Release();
        }
    } releaser{queried ? provider : nullptr};
    Variant value;
    provider->GetVariantValue(tag, value);
    value.CheckTag(tag);
    return value;
}

// Numbers, dates and booleans convert directly, a date to its milliseconds. 64-bit integers beyond
// 2^53 may be rounded. TEmpty throws here, whereas AsString turns it into an empty text.
double Variant::AsDouble() const {
    switch (tag_) {
        case TDate:
        case TDouble:
            return payload_.d;
        case TLong:
        case TLong64:
            return static_cast<double>(payload_.i);
        case TULong:
        case TULong64:
            return static_cast<double>(payload_.u);
        case TBool:
            return payload_.b ? 1.0 : 0.0;
        case TInterface:
            return ProvidedValue(TDouble).payload_.d;
        case TString:
            return TextAsDouble(*payload_.s);
        case TIdentifier:
            return TextAsDouble(Widened(*payload_.n));
        default:
            throw FormatConversionError(*this, TDouble);
    }
}

String Variant::AsString() const {
    switch (tag_) {
        case TString:
            return *payload_.s;
        case TIdentifier:
            return Widened(*payload_.n);
        case TDate: {
            String text;
            // 0 stands for no date and gives an empty text, so the instant 1970-01-01 00:00 UTC is
            // never shown.
            if (payload_.d != 0.0) CreateDateTimeFormat(kDateStyleShort)->Format(text, payload_.d);
            return text;
        }
        case TBool:
            return String(payload_.b ? u"true" : u"false");
        case TBinary: {
            const size_t size = payload_.binary ? payload_.binary->GetSize() : 0;
            // Padded Base64 writes 4 units for every 3 bytes begun: 3 bytes need 4 units, 4 bytes
            // need 8. A null or empty buffer gives an empty text.
            std::u16string text(4 * ((size + 2) / 3), u'\0');
            if (size > 0) {
                const uint8_t* data = payload_.binary->GetData();
                Common::Base64Encode(text.data(), data, data + size,
                                     Common::kBase64StandardAlphabet, true);
            }
            return String(text.data(), static_cast<int32_t>(text.size()));
        }
        case TInterface:
            // The string is copied into the result before the temporary variant that owns it is
            // destroyed.
            return *ProvidedValue(TString).payload_.s;
        case TDouble:
        case TLong:
        case TULong:
        case TLong64:
        case TULong64: {
            // The locale's format; it writes 64-bit values as plain unsigned decimal digits.
            String text;
            GetFormatersHolder()->GetNumberFormat().Format(text, *this, 0);
            return text;
        }
        case TEmpty:
            return String();
        default:
            // TVariant and TError have no text form.
            throw FormatConversionError(*this, TString);
    }
}

}  // namespace Processor

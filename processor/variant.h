// Processor::Variant: the tagged value of the processor library, the argument of its message
// and number formats. Three words: the payload (the value or a pointer to what it owns), an
// auxiliary word (the type object of an interface value) and the tag.
#pragma once

#include <unicode/utypes.h>

#include <cstdint>
#include <string>

#include "core/common/error.h"
#include "processor/string.h"

namespace Processor {

class BinaryBuffer;
class InterfaceType;

class Variant {
public:
    enum Tag : int32_t {
        TDate = 0,  // UDate, milliseconds since 1970 UTC; 0 means no date
        TDouble = 1,
        TLong = 2,    // signed 32 bits, stored sign-extended
        TULong = 3,   // unsigned 32 bits, stored zero-extended
        TString = 4,  // an owned Processor::String
        TLong64 = 5,
        TULong64 = 6,
        TInterface = 7,   // an object held by reference, with its type object
        TBinary = 8,      // a referenced BinaryBuffer
        TIdentifier = 9,  // an owned narrow string
        TBool = 10,
        TVariant = 11,  // no conversion accepts it
        TError = 12,    // a referenced Common::Error record chain
        TEmpty = 13,
    };

    // The conversions' failures.
    class Error : public Common::Error {
    public:
        explicit Error(const Common::Error& error) : Common::Error(error) {}
    };
    // The singleton that keeps spare string objects for the texts of values.
    class Allocator;

    Variant() noexcept : tag_(TEmpty) { payload_.u = 0; }
    static Variant FromDate(UDate date);
    static Variant FromDouble(double value);
    static Variant FromLong(int32_t value);
    static Variant FromULong(uint32_t value);
    static Variant FromString(const icu::UnicodeString& text);
    static Variant FromLong64(int64_t value);
    static Variant FromULong64(uint64_t value);
    // Adds a reference to the object through its type object (a null object is allowed).
    static Variant FromInterface(void* object, const InterfaceType* type);
    // Adds a reference to the buffer.
    static Variant FromBinary(BinaryBuffer* buffer);
    static Variant FromIdentifier(const char* text);
    static Variant FromBool(bool value);
    // Adds a reference to the error's records.
    static Variant FromError(const Common::Error& error);
    static Variant FromVariantTag();

    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    Tag GetTag() const noexcept { return static_cast<Tag>(tag_); }

    // Throws the get-value error unless the tag is `tag`.
    void CheckTag(Tag tag) const;
    // The value as a double and as text; throw Variant::Error when it has no such form.
    double AsDouble() const;
    String AsString() const;

    // The payload, read as the tag stores it (valid for the tags named).
    double GetDouble() const noexcept { return payload_.d; }                    // TDate, TDouble
    int64_t GetInt64() const noexcept { return payload_.i; }                    // TLong, TLong64
    uint64_t GetUInt64() const noexcept { return payload_.u; }                  // TULong, TULong64
    bool GetBool() const noexcept { return payload_.b; }                        // TBool
    const String& GetString() const noexcept { return *payload_.s; }            // TString
    const char* GetIdentifier() const noexcept { return payload_.n->c_str(); }  // TIdentifier
    const BinaryBuffer* GetBinary() const noexcept { return payload_.binary; }  // TBinary
    Common::Error GetError() const noexcept { return Common::Error(payload_.error); }  // TError
    void* GetObject() const noexcept { return payload_.p; }                            // TInterface
    const InterfaceType* GetType() const noexcept {
        return static_cast<const InterfaceType*>(aux_);
    }

private:
    union Payload {
        double d;
        int64_t i;
        uint64_t u;
        bool b;
        void* p;
        String* s;
        std::string* n;
        BinaryBuffer* binary;
        Common::ErrorInfo* error;
    };

    explicit Variant(Tag tag) noexcept : tag_(tag) { payload_.u = 0; }
    template <typename T>
    static Variant Make(Tag tag, T Payload::*field, T value) noexcept {
        Variant v(tag);
        v.payload_.*field = value;
        return v;
    }
    // Takes the references and copies a copy of `other` owns.
    void CopyFrom(const Variant& other);
    void Clear() noexcept;
    // The value that the object's value provider gives for `tag`.
    Variant ProvidedValue(Tag tag) const;

    Payload payload_;
    const void* aux_ = nullptr;
    int32_t tag_;
};

// Reads text as AsDouble does: a number in radix 10 (or hexadecimal after "0x"), else a size
// such as "10 KB" in bytes. The text must start with a digit after white space is trimmed, and
// everything but trailing white space must be taken. `value` is set whenever the first test
// passed; true when the whole text was read.
bool ParseNumberText(const String& text, double* value);

// The errors of the conversions: the value cannot be converted to `target`, and the value is
// not of the tag `wanted`.
Variant::Error FormatConversionError(const Variant& value, Variant::Tag target);
Variant::Error FormatGetValueError(const Variant& value, Variant::Tag wanted);

constexpr uint32_t kVariantConversionError = 0xF0001;
constexpr uint32_t kVariantGetValueError = 0xF0002;

}  // namespace Processor

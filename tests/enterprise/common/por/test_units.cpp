/*
 * Builds in-memory units of each kind for the tests and turns units back into short texts for
 * comparison. The factory functions wrap a value in a private unit class, whose Accept hands the
 * reader the view that fits its kind, or none for NoKind. Describe goes the other way: Accept
 * leads through an adaptor to a Describer, and nested values call Describe again. Enumerations
 * share one protocol: a processor that returns true ends the walk. Units own their children and
 * traits, so destroying the root destroys the tree.
 */
#include "tests/enterprise/common/por/test_units.h"

#include <cstdio>
#include <type_traits>

#include "enterprise/common/por/types_mismatch.h"
#include "enterprise/common/por/visitors.h"
#include "enterprise/common/strings/utf8.h"

namespace por_test {

namespace {

using Por::ItemProcessor;
using Por::View::Trait;

class TestTrait final : public Trait {
public:
    TestTrait(Por::Name name, UnitPtr value, int* destroyed)
        : name_(std::move(name)), value_(std::move(value)), destroyed_(destroyed) {}
    ~TestTrait() override {
        // The count goes up in the destructor, so a test can tell the moment a holder lets a trait
        // go; null means nobody is counting.
        if (destroyed_ != nullptr) ++*destroyed_;
    }
    const Por::Name& GetName() const override { return name_; }
    const Por::View::Unit& GetValue() const override { return *value_; }

private:
    Por::Name name_;
    UnitPtr value_;
    // Not owned: the counter must outlive the trait, which may be destroyed as late as its holder.
    int* destroyed_;
};

class TestProperty final : public Por::View::Property {
public:
    explicit TestProperty(Field field) : field_(std::move(field)) {}
    const Por::Name& GetName() const override { return field_.name; }
    const Por::View::Unit& GetValue() const override { return *field_.value; }

private:
    Field field_;
};

class NilUnit final : public TestUnit, public Por::View::NilValue {
public:
    void Accept(Por::View::UnitReader& reader) const override {
        // The cast picks the Visit overload for the nil view; the unit is also a TestUnit, and the
        // reader is to see it by its kind alone.
        reader.Visit(static_cast<const Por::View::NilValue&>(*this));
    }
};

template <class T>
class ScalarUnit final : public TestUnit, public Por::View::ScalarValue<T> {
public:
    explicit ScalarUnit(T value) : value_(value) {}
    T GetValue() const override { return value_; }
    void Accept(Por::View::UnitReader& reader) const override {
        reader.Visit(static_cast<const Por::View::ScalarValue<T>&>(*this));
    }

private:
    T value_;
};

template <class T>
class ComplexUnit final : public TestUnit, public Por::View::ComplexValue<T> {
public:
    explicit ComplexUnit(T value) : value_(std::move(value)) {}
    // Handed out by reference, so the result is good as long as the unit lives, unlike the copy
    // that ScalarUnit returns.
    const T& GetValue() const override { return value_; }
    void Accept(Por::View::UnitReader& reader) const override {
        reader.Visit(static_cast<const Por::View::ComplexValue<T>&>(*this));
    }

private:
    T value_;
};

class ArrayUnit final : public TestUnit, public Por::View::ArrayValue {
public:
    explicit ArrayUnit(std::vector<UnitPtr> elements) : elements_(std::move(elements)) {}
    uint64_t GetSize() const override { return elements_.size(); }
    void ProcessElement(uint64_t index,
                        ItemProcessor<const Por::View::Unit>& processor) const override {
        // An index at or past the end offers nothing and reports nothing: with two elements, index
        // 2 returns without calling the processor.
        if (index < elements_.size()) processor.Process(*elements_[index]);
    }
    void ForEach(ItemProcessor<const Por::View::Unit>& processor) const override {
        for (const UnitPtr& element : elements_)
            if (processor.Process(*element)) return;
    }
    void Accept(Por::View::UnitReader& reader) const override {
        reader.Visit(static_cast<const Por::View::ArrayValue&>(*this));
    }

private:
    std::vector<UnitPtr> elements_;
};

class CompositeUnit final : public TestUnit, public Por::View::CompositeValue {
public:
    explicit CompositeUnit(std::vector<Field> properties) {
        for (Field& field : properties)
            properties_.push_back(std::make_unique<TestProperty>(std::move(field)));
    }
    void ForEach(ItemProcessor<const Por::View::Property>& processor) const override {
        for (const auto& property : properties_)
            if (processor.Process(*property)) return;
    }
    bool ProcessProperty(const Por::Name& name,
                         ItemProcessor<const Por::View::Property>& processor) const override {
        for (const auto& property : properties_) {
            // A linear search that ends at the first match, so of two properties with one name the
            // later is reached through ForEach only.
            if (property->GetName() == name) {
                // The processor's answer is dropped: the return value tells whether the name
                // exists, not whether the processor wanted to stop.
                processor.Process(*property);
                return true;
            }
        }
        return false;
    }
    void Accept(Por::View::UnitReader& reader) const override {
        reader.Visit(static_cast<const Por::View::CompositeValue&>(*this));
    }

private:
    std::vector<std::unique_ptr<TestProperty>> properties_;
};

// Accept leaves the reader untouched, which lets tests see what a caller does when no Visit call
// arrives.
class NoKindUnit final : public TestUnit {
public:
    void Accept(Por::View::UnitReader&) const override {}
};

template <class T>
UnitPtr MakeScalar(T value) {
    return std::make_unique<ScalarUnit<T>>(value);
}

template <class T>
UnitPtr MakeComplex(T value) {
    return std::make_unique<ComplexUnit<T>>(std::move(value));
}

class TraitsOfNameProcessor : public ItemProcessor<const Trait> {
public:
    TraitsOfNameProcessor(const Por::Name& name, ItemProcessor<const Trait>& inner)
        : name_(name), inner_(inner) {}
    bool Process(const Trait& trait) override {
        // Traits of other names give false, so the walk goes on past them; for a match the inner
        // processor's answer decides, and its true stops the outer walk too.
        return trait.GetName() == name_ && inner_.Process(trait);
    }

private:
    const Por::Name& name_;
    ItemProcessor<const Trait>& inner_;
};

class Describer {
public:
    explicit Describer(std::string& text) : text_(text) {}

    void Handle(const Por::View::NilValue&) { text_ += "nil"; }
    void Handle(const Por::View::BooleanValue& value) {
        text_ += value.GetValue() ? "true" : "false";
    }
    template <class T>
    void Handle(const Por::View::ScalarValue<T>& value) {
        text_ += Kind<T>() + " " + Number(value.GetValue());
    }
    void Handle(const Por::View::BlobValue& value) {
        text_ += "blob";
        // Bytes are read as unsigned, so that a high byte is not sign-extended: 1 and 255 give
        // `blob 01 FF`.
        for (unsigned char byte : value.GetValue()) text_ += " " + Hex(byte, 2);
    }
    void Handle(const Por::View::GuidValue& value) {
        const Por::View::Guid& guid = value.GetValue();
        // Data4 follows Data3 without a dash, so the text has two dashes where the usual form has
        // four.
        text_ += "guid " + Hex(guid.Data1, 8) + "-" + Hex(guid.Data2, 4) + "-" + Hex(guid.Data3, 4);
        for (unsigned char byte : guid.Data4) text_ += Hex(byte, 2);
    }
    void Handle(const Por::View::StringValue& value) {
        // The string goes on as a null-terminated pointer, so the text shown ends at the first
        // null: `a`, null, `b` gives `string "a"`.
        text_ += "string \"" + Common::MakeUtf8String(value.GetValue().c_str()) + "\"";
    }
    void Handle(const Por::View::ErrorValue& value) {
        text_ += "error " + Hex(value.GetValue().GetCode(), 1);
    }
    void Handle(const Por::View::ArrayValue& value) {
        text_ += "[";
        ElementDescriber elements(text_);
        value.ForEach(elements);
        text_ += "]";
    }
    void Handle(const Por::View::CompositeValue& value) {
        text_ += "{";
        PropertyDescriber properties(text_);
        value.ForEach(properties);
        text_ += "}";
    }

private:
    template <class T>
    static std::string Kind() {
        // The kind name comes from the library's own table, so the expected texts in the tests
        // depend on GetValueTypeName.
        return Common::MakeUtf8String(
            Por::GetValueTypeName(Por::View::kValueTypeIndex<Por::View::ScalarValue<T>>).c_str());
    }
    template <class T>
    static std::string Number(T value) {
        char text[40];
        // Widening to the largest type of the same signedness lets one format serve every integer
        // width and prints an 8-bit value as a number. `%g` drops trailing zeros and keeps six
        // significant digits, so 1.0 gives `1`; a quiet NaN gives `nan`.
        if constexpr (std::is_floating_point_v<T>)
            std::snprintf(text, sizeof text, "%g", value);
        else if constexpr (std::is_signed_v<T>)
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
        else
            std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
        return text;
    }
    static std::string Hex(unsigned long long value, int width) {
        char text[24];
        // The width is a minimum: 10 with width 2 gives `0A`, while an error code with width 1 is
        // printed without padding.
        std::snprintf(text, sizeof text, "%0*llX", width, value);
        return text;
    }

    class ElementDescriber : public ItemProcessor<const Por::View::Unit> {
    public:
        explicit ElementDescriber(std::string& text) : text_(text) {}
        bool Process(const Por::View::Unit& unit) override {
            // The separator goes before each element but the first, so the list needs no trimming
            // and an empty array gives `[]`.
            if (!first_) text_ += ", ";
            first_ = false;
            text_ += Describe(unit);
            // False keeps the enumeration going; true here would cut the text after one element.
            return false;
        }

    private:
        std::string& text_;
        bool first_ = true;
    };

    class PropertyDescriber : public ItemProcessor<const Por::View::Property> {
    public:
        explicit PropertyDescriber(std::string& text) : text_(text) {}
        bool Process(const Por::View::Property& property) override {
            if (!first_) text_ += ", ";
            first_ = false;
            text_ +=
                std::string(property.GetName().GetText()) + ": " + Describe(property.GetValue());
            return false;
        }

    private:
        std::string& text_;
        bool first_ = true;
    };

    std::string& text_;
};

class TraitDescriber : public ItemProcessor<const Trait> {
public:
    explicit TraitDescriber(std::string& text) : text_(text) {}
    bool Process(const Trait& trait) override {
        // The bracket opens with the first trait, and Close adds its partner only if one was seen,
        // so a unit without traits gets no brackets; two traits give ` <A = dword 1, B = nil>`.
        text_ += first_ ? " <" : ", ";
        first_ = false;
        text_ += std::string(trait.GetName().GetText()) + " = " + Describe(trait.GetValue());
        return false;
    }
    void Close() {
        if (!first_) text_ += ">";
    }

private:
    std::string& text_;
    bool first_ = true;
};

}  // namespace

void TestTraits::ForEach(ItemProcessor<const Trait>& processor) const {
    for (const auto& trait : traits_)
        if (processor.Process(*trait)) return;
}

void TestTraits::ForEach(const Por::Name& name, ItemProcessor<const Trait>& processor) const {
    TraitsOfNameProcessor of_name(name, processor);
    ForEach(of_name);
}

void TestTraits::Append(std::unique_ptr<Trait> trait) { traits_.push_back(std::move(trait)); }

UnitPtr Nil() { return std::make_unique<NilUnit>(); }
// The parameter type, not the value, chooses the unit's kind: MakeScalar deduces T from it, so
// Byte(1) and Dword(1) are different units.
UnitPtr Boolean(bool value) { return MakeScalar(value); }
UnitPtr Byte(uint8_t value) { return MakeScalar(value); }
UnitPtr SByte(int8_t value) { return MakeScalar(value); }
UnitPtr Word(uint16_t value) { return MakeScalar(value); }
UnitPtr SWord(int16_t value) { return MakeScalar(value); }
UnitPtr Dword(uint32_t value) { return MakeScalar(value); }
UnitPtr SDword(int32_t value) { return MakeScalar(value); }
UnitPtr Qword(uint64_t value) { return MakeScalar(value); }
UnitPtr SQword(int64_t value) { return MakeScalar(value); }
UnitPtr Double(double value) { return MakeScalar(value); }
UnitPtr Blob(Por::View::Blob value) { return MakeComplex(std::move(value)); }
UnitPtr GuidUnit(const Por::View::Guid& value) { return MakeComplex(value); }
UnitPtr String(std::u16string value) { return MakeComplex(std::move(value)); }
UnitPtr ErrorUnit(Common::Error value) { return MakeComplex(std::move(value)); }
UnitPtr Array(std::vector<UnitPtr> elements) {
    return std::make_unique<ArrayUnit>(std::move(elements));
}
UnitPtr Composite(std::vector<Field> properties) {
    return std::make_unique<CompositeUnit>(std::move(properties));
}
UnitPtr NoKind() { return std::make_unique<NoKindUnit>(); }

UnitPtr SampleOfKind(uint32_t kind) {
    switch (kind) {
        case Por::View::kNilType:
            return Nil();
        case Por::View::kBooleanType:
            return Boolean(true);
        case Por::View::kByteType:
            return Byte(1);
        case Por::View::kSByteType:
            return SByte(1);
        case Por::View::kWordType:
            return Word(1);
        case Por::View::kSWordType:
            return SWord(1);
        case Por::View::kDwordType:
            return Dword(1);
        case Por::View::kSDwordType:
            return SDword(1);
        case Por::View::kQwordType:
            return Qword(1);
        case Por::View::kSQwordType:
            return SQword(1);
        case Por::View::kDoubleType:
            return Double(1);
        case Por::View::kBlobType:
            return Blob({1});
        case Por::View::kGuidType:
            return GuidUnit({1, 0, 0, {}});
        case Por::View::kStringType:
            return String(u"1");
        case Por::View::kErrorType:
            return ErrorUnit(Common::Error(1, COMMON_ERROR_SITE("x", "x", 1)));
        case Por::View::kArrayType:
            return ArrayOf(Dword(1));
        case Por::View::kCompositeType:
            return CompositeOf(Field{"a", Dword(1)});
        default:
            // Reached by 17 and by larger numbers alike, so a loop over 0 to 17 covers each kind
            // plus the unit without one.
            return NoKind();
    }
}

std::unique_ptr<Trait> MakeTrait(Por::Name name, UnitPtr value, int* destroyed) {
    return std::make_unique<TestTrait>(std::move(name), std::move(value), destroyed);
}

std::string Describe(const Por::View::Unit& unit) {
    std::string text;
    Describer describer(text);
    Por::View::Detail::UnitVisitorAdaptor<Describer> adaptor(&describer);
    unit.Accept(adaptor);
    // Each Handle appends something, so an empty text means that Accept visited nothing. The test
    // must come before the traits are added: a kindless unit with a trait gives `no kind <A =
    // nil>`.
    if (text.empty()) text = "no kind";
    TraitDescriber traits(text);
    unit.GetTraits().ForEach(traits);
    traits.Close();
    return text;
}

}  // namespace por_test

// Concrete units for the object model's tests and benchmark: every kind, traits kept in the
// order they were added (duplicates allowed), arrays, composites, and a unit whose Accept visits
// nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "enterprise/common/por/view.h"

namespace por_test {

// Traits in the order they were appended; several may share a name and a value.
class TestTraits final : public Por::View::Traits {
public:
    void ForEach(Por::ItemProcessor<const Por::View::Trait>& processor) const override;
    void ForEach(const Por::Name& name,
                 Por::ItemProcessor<const Por::View::Trait>& processor) const override;
    void Append(std::unique_ptr<Por::View::Trait> trait);

private:
    std::vector<std::unique_ptr<Por::View::Trait>> traits_;
};

class TestUnit : public Por::View::Unit {
public:
    const Por::View::Traits& GetTraits() const override { return traits_; }
    TestTraits& MutableTraits() { return traits_; }

private:
    TestTraits traits_;
};

using UnitPtr = std::unique_ptr<TestUnit>;

// A property or a trait: a name and a value.
struct Field {
    Por::Name name;
    UnitPtr value;
};

UnitPtr Nil();
UnitPtr Boolean(bool value);
UnitPtr Byte(uint8_t value);
UnitPtr SByte(int8_t value);
UnitPtr Word(uint16_t value);
UnitPtr SWord(int16_t value);
UnitPtr Dword(uint32_t value);
UnitPtr SDword(int32_t value);
UnitPtr Qword(uint64_t value);
UnitPtr SQword(int64_t value);
UnitPtr Double(double value);
UnitPtr Blob(Por::View::Blob value);
UnitPtr GuidUnit(const Por::View::Guid& value);
UnitPtr String(std::u16string value);
UnitPtr ErrorUnit(Common::Error value);
UnitPtr Array(std::vector<UnitPtr> elements);
// Properties in the given order; ProcessProperty offers the first of a name.
UnitPtr Composite(std::vector<Field> properties);
// Accept visits nothing.
UnitPtr NoKind();

// One unit of the given kind (0 to 16, or 17 for NoKind).
UnitPtr SampleOfKind(uint32_t kind);

template <class... U>
UnitPtr ArrayOf(U... elements) {
    std::vector<UnitPtr> list;
    (list.push_back(std::move(elements)), ...);
    return Array(std::move(list));
}

template <class... F>
UnitPtr CompositeOf(F... properties) {
    std::vector<Field> list;
    (list.push_back(std::move(properties)), ...);
    return Composite(std::move(list));
}

// A trait that adds one to `*destroyed` (when given) as it is destroyed.
std::unique_ptr<Por::View::Trait> MakeTrait(Por::Name name, UnitPtr value,
                                            int* destroyed = nullptr);

// Appends the traits in order.
template <class... F>
UnitPtr WithTraits(UnitPtr unit, F... traits) {
    (unit->MutableTraits().Append(MakeTrait(std::move(traits.name), std::move(traits.value))), ...);
    return unit;
}

// A text form for test messages: "dword 5", "[dword 1, string \"a\"]", "{a: nil}", with traits
// as " <A = dword 1>".
std::string Describe(const Por::View::Unit& unit);

}  // namespace por_test

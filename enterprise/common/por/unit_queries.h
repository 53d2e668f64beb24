// Questions about a unit's kind and traits, and lookups of its properties and array elements.
// A missing or mistyped item answers false, 0 or null; only ForEachArrayElement throws.
#pragma once

#include <cstdint>

#include "enterprise/common/por/types_mismatch.h"
#include "enterprise/common/por/view.h"

namespace Por::Util {

// The same kind index; two units that visit nothing are of the same kind.
bool IsSameValueType(const View::Unit& a, const View::Unit& b);
bool IsCompositeValue(const View::Unit& unit);

bool HasTraits(const View::Unit& unit);
bool HasTrait(const View::Unit& unit, const Name& name);
// A trait called `name` whose value is UnitValueEqual to `value`: its own traits do not count.
bool HasTraitWithValue(const View::Unit& unit, const Name& name, const View::Unit& value);
// An array with a trait called "Searchable".
bool IsSearchableArray(const View::Unit& unit);

// The property that the composite offers for `name`, or null.
const View::Property* FindProperty(const View::CompositeValue& composite, const Name& name);

// FindProperty as a visitor: a composite is looked up, any other kind throws the kind mismatch
// (expected composite) as Common::Error.
class ConstCompositeReader : public View::TypeMismatchThrowingVisitor {
public:
    explicit ConstCompositeReader(Name name) noexcept;

    using TypeMismatchThrowingVisitor::Visit;
    void Visit(const View::CompositeValue& composite) override;

    const View::Property* GetProperty() const noexcept { return property_; }

private:
    Name name_;
    const View::Property* property_ = nullptr;
};

// The element count of an array; 0 for every other kind.
uint64_t GetArraySize(const View::Unit& unit);
// The element that an array offers for `index`, or null (also for a unit that is no array).
const View::Unit* GetArrayElement(const View::Unit& unit, uint64_t index);

// An element UnitEqual to `unit` (value and traits); false when `array` is no array.
bool ArrayIncludesUnit(const View::Unit& array, const View::Unit& unit);
// An element UnitValueEqual to `unit` (value only); false when `array` is no array.
bool ArrayIncludesValue(const View::Unit& array, const View::Unit& unit);

// Hands an array's elements to the processor in order; any other kind throws the kind mismatch
// (expected array) as Common::Error.
void ForEachArrayElement(const View::Unit& unit, ItemProcessor<const View::Unit>& processor);

}  // namespace Por::Util

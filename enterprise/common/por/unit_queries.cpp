/*
 * Answers questions about a unit by sending short-lived visitors and processors through its value
 * and traits. The helpers start with the answer for "nothing there" and change it only when
 * called, so an absent trait, a wrong kind or an index past the end needs no branch of its own.
 * ForEachArrayElement and ConstCompositeReader instead build on visitors that reject other kinds.
 * Pointers handed out refer to items of the unit that was read and last only while it stays
 * unchanged.
 */
#include "enterprise/common/por/unit_queries.h"

#include <utility>

#include "enterprise/common/por/item_resolver.h"
#include "enterprise/common/por/unit_equality.h"
#include "enterprise/common/por/value_type.h"
#include "enterprise/common/por/visitors.h"

namespace Por::Util {

namespace {

// Records that there is a trait and stops.
class HasTraitProcessor : public ItemProcessor<const View::Trait> {
public:
    bool Process(const View::Trait&) override {
        found_ = true;
        return true;
    }
    bool Found() const { return found_; }

private:
    bool found_ = false;
};

class HasTraitWithValueProcessor : public ItemProcessor<const View::Trait> {
public:
    explicit HasTraitWithValueProcessor(const View::Unit& value) : value_(value) {}
    bool Process(const View::Trait& trait) override {
        // Overwritten for each trait of the name; stopping at a match keeps a later one from
        // resetting it.
        found_ = UnitValueEqual(trait.GetValue(), value_);
        return found_;
    }
    bool Found() const { return found_; }

private:
    const View::Unit& value_;
    bool found_ = false;
};

using ConstPropertyResolver = Por::Detail::ItemResolver<const View::Property>;
using UnitResolver = Por::Detail::ItemResolver<const View::Unit>;

class ArrayMeter : public View::NullVisitor {
public:
    using NullVisitor::Visit;
    void Visit(const View::ArrayValue& array) override { size_ = array.GetSize(); }
    uint64_t GetSize() const { return size_; }

private:
    uint64_t size_ = 0;
};

class ArrayReader : public View::NullVisitor {
public:
    explicit ArrayReader(uint64_t index) : index_(index) {}
    using NullVisitor::Visit;
    void Visit(const View::ArrayValue& array) override { array.ProcessElement(index_, resolver_); }
    const View::Unit* GetUnit() const { return resolver_.GetItem(); }

private:
    uint64_t index_;
    UnitResolver resolver_;
};

using Equality = bool (*)(const View::Unit&, const View::Unit&);

// Stops at the first element that is equal to the unit looked for.
template <Equality Equal>
class EqualUnitFinder : public ItemProcessor<const View::Unit> {
public:
    explicit EqualUnitFinder(const View::Unit& unit) : unit_(unit) {}
    bool Process(const View::Unit& element) override {
        found_ = Equal(element, unit_);
        return found_;
    }
    bool Found() const { return found_; }

private:
    const View::Unit& unit_;
    bool found_ = false;
};

// Joins two interfaces: Accept needs a visitor to reach the array, and the array's ForEach needs a
// processor to receive the elements.
template <Equality Equal>
class ArrayInclusionChecker : public View::NullVisitor {
public:
    explicit ArrayInclusionChecker(const View::Unit& unit) : finder_(unit) {}
    using NullVisitor::Visit;
    void Visit(const View::ArrayValue& array) override { array.ForEach(finder_); }
    bool Found() const { return finder_.Found(); }

private:
    EqualUnitFinder<Equal> finder_;
};

template <Equality Equal>
bool ArrayIncludes(const View::Unit& array, const View::Unit& unit) {
    ArrayInclusionChecker<Equal> checker(unit);
    array.Accept(checker);
    return checker.Found();
}

}  // namespace

bool IsSameValueType(const View::Unit& a, const View::Unit& b) {
    return GetValueTypeIndex(a) == GetValueTypeIndex(b);
}

bool IsCompositeValue(const View::Unit& unit) {
    return GetValueTypeIndex(unit) == View::kCompositeType;
}

bool HasTraits(const View::Unit& unit) {
    HasTraitProcessor processor;
    unit.GetTraits().ForEach(processor);
    return processor.Found();
}

bool HasTrait(const View::Unit& unit, const Name& name) {
    HasTraitProcessor processor;
    // The processor accepts whatever it is offered, so the selection by name is entirely the work
    // of this ForEach.
    unit.GetTraits().ForEach(name, processor);
    return processor.Found();
}

bool HasTraitWithValue(const View::Unit& unit, const Name& name, const View::Unit& value) {
    HasTraitWithValueProcessor processor(value);
    unit.GetTraits().ForEach(name, processor);
    return processor.Found();
}

bool IsSearchableArray(const View::Unit& unit) {
    // The trait's value is not looked at: a "Searchable" trait holding false counts as well.
    return GetValueTypeIndex(unit) == View::kArrayType && HasTrait(unit, Name("Searchable"));
}

const View::Property* FindProperty(const View::CompositeValue& composite, const Name& name) {
    ConstPropertyResolver resolver;
    // The returned flag can be ignored because the resolver still holds null when no property was
    // offered.
    composite.ProcessProperty(name, resolver);
    return resolver.GetItem();
}

ConstCompositeReader::ConstCompositeReader(Name name) noexcept
    : TypeMismatchThrowingVisitor(View::kCompositeType), name_(std::move(name)) {}

void ConstCompositeReader::Visit(const View::CompositeValue& composite) {
    // Replaced on each visit, so a reader that is used again answers for the latest composite.
    property_ = FindProperty(composite, name_);
}

// An empty array and a unit that is no array both give 0; a caller that must tell them apart needs
// a kind test.
uint64_t GetArraySize(const View::Unit& unit) {
    ArrayMeter meter;
    unit.Accept(meter);
    return meter.GetSize();
}

const View::Unit* GetArrayElement(const View::Unit& unit, uint64_t index) {
    ArrayReader reader(index);
    unit.Accept(reader);
    return reader.GetUnit();
}

// UnitEqual accepts the same object, so a NaN element is found when it is itself the unit looked
// for; ArrayIncludesValue would not find it.
bool ArrayIncludesUnit(const View::Unit& array, const View::Unit& unit) {
    return ArrayIncludes<UnitEqual>(array, unit);
}

bool ArrayIncludesValue(const View::Unit& array, const View::Unit& unit) {
    return ArrayIncludes<UnitValueEqual>(array, unit);
}

// A caller that wants a wrong kind to count as a mismatch must test the kind first, as
// ValidateLikePattern does.
void ForEachArrayElement(const View::Unit& unit, ItemProcessor<const View::Unit>& processor) {
    View::ForEachArrayElementVisitor visitor(processor);
    unit.Accept(visitor);
}

}  // namespace Por::Util

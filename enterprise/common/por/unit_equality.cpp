/*
 * Decides whether two units are equal in value and in traits. Value equality dispatches on both
 * value classes; arrays and composites are walked in pairs, and traits are matched by searching
 * each unit's traits for those of the other. Nested units go back through UnitEqual, so their
 * traits count as well. Processors and walkers return true to stop, which they do as soon as the
 * answer is settled.
 */
#include "enterprise/common/por/unit_equality.h"

#include <cstring>

#include "enterprise/common/por/binary_value_operation.h"
#include "enterprise/common/por/error_compare.h"
#include "enterprise/common/por/unit_walks.h"

namespace Por::Util {

namespace {

// The operation of value equality: different value classes are different kinds.
class ValueComparator {
public:
    explicit ValueComparator(bool& result) noexcept : result_(result) {}

    // Taken only when the two classes differ, so a dword 1 and a qword 1 are not equal.
    template <class A, class B>
    void operator()(const A&, const B&) const {
        result_ = false;
    }
    void operator()(const View::NilValue&, const View::NilValue&) const { result_ = true; }
    template <class T>
    void operator()(const View::ScalarValue<T>& left, const View::ScalarValue<T>& right) const {
        // For doubles this is the plain comparison: a NaN is unequal even to another NaN, while
        // 0.0 and -0.0 are equal.
        result_ = left.GetValue() == right.GetValue();
    }
    void operator()(const View::BlobValue& left, const View::BlobValue& right) const {
        result_ = left.GetValue() == right.GetValue();
    }
    void operator()(const View::GuidValue& left, const View::GuidValue& right) const {
        const View::Guid& a = left.GetValue();
        const View::Guid& b = right.GetValue();
        result_ = a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
                  std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
    }
    void operator()(const View::StringValue& left, const View::StringValue& right) const {
        result_ = left.GetValue() == right.GetValue();
    }
    void operator()(const View::ErrorValue& left, const View::ErrorValue& right) const {
        // Uses the ordering's own rule, so that errors are equal exactly when CompareValues gives
        // 0 for them.
        result_ = CompareErrors(left.GetValue(), right.GetValue()) == 0;
    }
    void operator()(const View::ArrayValue& left, const View::ArrayValue& right) const {
        result_ = ArraysEqual(left, right);
    }
    void operator()(const View::CompositeValue& left, const View::CompositeValue& right) const {
        result_ = CompositesEqual(left, right);
    }

private:
    bool& result_;
};

// Finds, among the traits of one name, one whose value is UnitEqual to the trait looked for.
class TargetTraitsProcessor : public ItemProcessor<const View::Trait> {
public:
    explicit TargetTraitsProcessor(const View::Unit& value) : value_(value) {}
    bool Process(const View::Trait& trait) override {
        // Overwritten for each trait, which is sound because the first match ends the search; a
        // name with several values is tried value by value.
        found_ = UnitEqual(value_, trait.GetValue());
        return found_;
    }
    bool Found() const { return found_; }

private:
    const View::Unit& value_;
    bool found_ = false;
};

// Stops at the first trait that the searched traits have no match for.
class SourceTraitsIncludeProcessor : public ItemProcessor<const View::Trait> {
public:
    explicit SourceTraitsIncludeProcessor(const View::Traits& searched) : searched_(searched) {}
    bool Process(const View::Trait& trait) override {
        TargetTraitsProcessor target(trait.GetValue());
        searched_.ForEach(trait.GetName(), target);
        result_ = target.Found();
        return !result_;
    }
    bool Result() const { return result_; }

private:
    const View::Traits& searched_;
    // Starts true, so a unit without traits is included in any other.
    bool result_ = true;
};

template <class Item>
class EqualityChecker : public PairWalker<Item> {
public:
    bool ProcessPair(Item& left, Item& right) override {
        result_ = UnitEqual(Value(left), Value(right));
        return !result_;
    }
    // An item on one side only settles inequality. This is also what tells arrays of different
    // lengths apart, as ArraysEqual does not compare sizes beforehand.
    bool ProcessLeftOnly(Item&) override { return Fail(); }
    bool ProcessRightOnly(Item&) override { return Fail(); }
    bool Result() const { return result_; }

private:
    // These two overloads let one checker serve both arrays and composites: an element is its own
    // value, while a property hands out the unit it holds.
    static const View::Unit& Value(const View::Unit& element) { return element; }
    static const View::Unit& Value(const View::Property& property) { return property.GetValue(); }
    bool Fail() {
        result_ = false;
        return true;
    }

    bool result_ = true;
};

using ArrayEqualityChecker = EqualityChecker<const View::Unit>;
using CompositeEqualityChecker = EqualityChecker<const View::Property>;

}  // namespace

bool UnitValueEqual(const View::Unit& left, const View::Unit& right) {
    // Stays false if the operation is never applied, so two distinct units that visit nothing are
    // unequal here, although CompareValues gives 0 for them.
    bool result = false;
    BinaryValueOperation::Apply(ValueComparator(result), left, right);
    return result;
}

bool UnitEqual(const View::Unit& left, const View::Unit& right) {
    // A unit equals itself even when it holds a NaN, which UnitValueEqual would refuse; a separate
    // unit with the same NaN is not equal to it.
    if (&left == &right) return true;
    return TraitsEqual(left, right) && UnitValueEqual(left, right);
}

bool TraitsIncluded(const View::Unit& a, const View::Unit& b) {
    SourceTraitsIncludeProcessor processor(b.GetTraits());
    a.GetTraits().ForEach(processor);
    return processor.Result();
}

bool TraitsEqual(const View::Unit& a, const View::Unit& b) {
    // One direction is not enough: traits {x: 1} are included in {x: 1, y: 2}, but y has no match
    // the other way round.
    return TraitsIncluded(a, b) && TraitsIncluded(b, a);
}

bool ArraysEqual(const View::ArrayValue& left, const View::ArrayValue& right) {
    ArrayEqualityChecker checker;
    WalkArrayElements(left, right, checker);
    return checker.Result();
}

bool CompositesEqual(const View::CompositeValue& left, const View::CompositeValue& right) {
    CompositeEqualityChecker checker;
    WalkCompositeProperties(left, right, checker);
    return checker.Result();
}

}  // namespace Por::Util

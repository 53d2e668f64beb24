/*
 * Orders two units by dispatching on both value classes at once and, when the values tie, by
 * walking their traits. Arrays, composites and traits are compared by walkers that receive matched
 * pairs and one-sided items, keep the decision so far and return true to end the walk; Result then
 * gives the answer. The walkers call CompareUnits on the nested units, so the comparison recurses
 * through the whole tree. Each step yields exactly -1, 0 or 1, which the callers rely on.
 */
#include "enterprise/common/por/unit_compare.h"

#include <cstring>

#include "enterprise/common/por/binary_value_operation.h"
#include "enterprise/common/por/error_compare.h"
#include "enterprise/common/por/unit_walks.h"
#include "enterprise/common/por/value_type.h"

namespace Por::Util {

namespace {

// The library comparisons promise only the sign of their result, so it is reduced to -1, 0 or 1
// here. That also keeps a real result from being taken for kNotCompared.
int Sign(int value) { return (value > 0) - (value < 0); }

// Every scalar kind, and so a NaN on either side: 1 unless less or equal.
template <class T>
int CompareNumbers(T left, T right) {
    if (left < right) return -1;
    return left == right ? 0 : 1;
}

template <class Sequence>
int CompareSequences(const Sequence& left, const Sequence& right) {
    return Sign(left.compare(right));
}

int CompareBlobs(const View::Blob& left, const View::Blob& right) {
    const size_t common = left.size() < right.size() ? left.size() : right.size();
    // The length is tested first because an empty blob may have a null data pointer, which memcmp
    // does not accept even for zero bytes. Bytes {1, 2} against {1, 2, 0} tie over the common two,
    // and the sizes then give -1.
    const int by_bytes = common == 0 ? 0 : Sign(std::memcmp(left.data(), right.data(), common));
    if (by_bytes != 0) return by_bytes;
    return CompareNumbers(left.size(), right.size());
}

int CompareGuids(const View::Guid& left, const View::Guid& right) {
    // The first three fields are compared as numbers, since on a little-endian machine memcmp
    // would weigh their low bytes first.
    if (left.Data1 != right.Data1) return CompareNumbers(left.Data1, right.Data1);
    if (left.Data2 != right.Data2) return CompareNumbers(left.Data2, right.Data2);
    if (left.Data3 != right.Data3) return CompareNumbers(left.Data3, right.Data3);
    return Sign(std::memcmp(left.Data4, right.Data4, sizeof left.Data4));
}

// Not a result: neither unit's Accept reached the comparison.
constexpr int kNotCompared = 2;

class PerformValueCompare {
public:
    // The result goes out through a reference because the operation is passed as a temporary and
    // its call operators are const.
    explicit PerformValueCompare(int& result) noexcept : result_(result) {}

    // Taken only for two different kinds, since a pair of one kind has a closer overload below. A
    // qword against a double gives -1, as index 8 is below 10, without reading either value.
    template <class A, class B>
    void operator()(const A&, const B&) const {
        result_ = View::kValueTypeIndex<A> < View::kValueTypeIndex<B> ? -1 : 1;
    }
    void operator()(const View::NilValue&, const View::NilValue&) const { result_ = 0; }
    template <class T>
    void operator()(const View::ScalarValue<T>& left, const View::ScalarValue<T>& right) const {
        result_ = CompareNumbers(left.GetValue(), right.GetValue());
    }
    void operator()(const View::BlobValue& left, const View::BlobValue& right) const {
        result_ = CompareBlobs(left.GetValue(), right.GetValue());
    }
    void operator()(const View::GuidValue& left, const View::GuidValue& right) const {
        result_ = CompareGuids(left.GetValue(), right.GetValue());
    }
    void operator()(const View::StringValue& left, const View::StringValue& right) const {
        // char16_t is unsigned: units compare as unsigned numbers.
        result_ = CompareSequences(left.GetValue(), right.GetValue());
    }
    void operator()(const View::ErrorValue& left, const View::ErrorValue& right) const {
        result_ = CompareErrors(left.GetValue(), right.GetValue());
    }
    void operator()(const View::ArrayValue& left, const View::ArrayValue& right) const {
        result_ = CompareArrays(left, right);
    }
    void operator()(const View::CompositeValue& left, const View::CompositeValue& right) const {
        result_ = CompareComposites(left, right);
    }

private:
    int& result_;
};

// A unit that visits nothing has the kind index 17, after every kind.
int CompareKindsOf(const View::Unit& left, const View::Unit& right) {
    return CompareNumbers(GetValueTypeIndex(left), GetValueTypeIndex(right));
}

class TraitsComparisonWalker : public UnitTraitsWalker {
public:
    bool ProcessPair(const View::Trait& left, const View::Trait& right) override {
        // Once a side has an unmatched trait, Result no longer reads result_, so pairs are passed
        // over while the walk looks for the other side's candidate.
        if (left_candidate_ != nullptr || right_candidate_ != nullptr) return false;
        result_ = CompareUnits(left.GetValue(), right.GetValue());
        return result_ != 0;
    }
    bool ProcessLeftOnly(const View::Trait& trait) override {
        if (!left_done_) Consider(trait, left_candidate_, left_done_);
        // The walk may end early only when both candidates are final. If one side has no unmatched
        // trait, it has to run to its end to establish that.
        return left_done_ && right_done_;
    }
    bool ProcessRightOnly(const View::Trait& trait) override {
        if (!right_done_) Consider(trait, right_candidate_, right_done_);
        return left_done_ && right_done_;
    }

    int Result() const {
        if (left_candidate_ != nullptr && right_candidate_ != nullptr) {
            const int by_name = Sign(std::strcmp(left_candidate_->GetName().GetText(),
                                                 right_candidate_->GetName().GetText()));
            if (by_name != 0) return by_name;
            return CompareUnits(left_candidate_->GetValue(), right_candidate_->GetValue());
        }
        // A side that alone has an unmatched trait sorts last.
        if (left_candidate_ != nullptr) return 1;
        if (right_candidate_ != nullptr) return -1;
        return result_;
    }

private:
    // The side's candidate is the least of the first run of one name among its unmatched
    // traits; a trait of another name ends the side.
    static void Consider(const View::Trait& trait, const View::Trait*& candidate, bool& done) {
        // For unmatched traits x: 3, x: 1, y: 0 in this order, the candidate is first x: 3, then
        // x: 1, and y ends the side without being considered.
        if (candidate == nullptr) {
            candidate = &trait;
        } else if (std::strcmp(trait.GetName().GetText(), candidate->GetName().GetText()) != 0) {
            done = true;
        } else if (UnitLess(trait.GetValue(), candidate->GetValue())) {
            candidate = &trait;
        }
    }

    int result_ = 0;
    bool left_done_ = false;
    bool right_done_ = false;
    const View::Trait* left_candidate_ = nullptr;
    const View::Trait* right_candidate_ = nullptr;
};

class ArrayComparisonWalker : public ArrayElementsWalker {
public:
    bool ProcessPair(const View::Unit& left, const View::Unit& right) override {
        result_ = CompareUnits(left, right);
        return result_ != 0;
    }
    // CompareArrays walks only arrays of equal size, so a one-sided element decides only if an
    // array hands out a different number of elements than its GetSize tells.
    bool ProcessLeftOnly(const View::Unit&) override {
        result_ = 1;
        return true;
    }
    bool ProcessRightOnly(const View::Unit&) override {
        result_ = -1;
        return true;
    }
    int Result() const { return result_; }

private:
    int result_ = 0;
};

class CompositeComparisonWalker : public CompositePropertyWalker {
public:
    bool ProcessPair(const View::Property& left, const View::Property& right) override {
        // Once decided, later pairs cannot change the result; only unmatched names still can.
        if (result_ == 0 && left_only_.IsEmpty() && right_only_.IsEmpty())
            result_ = CompareUnits(left.GetValue(), right.GetValue());
        return false;
    }
    bool ProcessLeftOnly(const View::Property& property) override {
        // Only the first unmatched name of a side counts. The walk goes on until both sides have
        // one, because a name found later on the other side still changes the result.
        if (!left_only_.IsEmpty()) return false;
        left_only_ = property.GetName();
        return !right_only_.IsEmpty();
    }
    bool ProcessRightOnly(const View::Property& property) override {
        if (!right_only_.IsEmpty()) return false;
        right_only_ = property.GetName();
        return !left_only_.IsEmpty();
    }

    int Result() const {
        if (left_only_.IsEmpty() && right_only_.IsEmpty()) return result_;
        // A side without an unmatched name has the empty text, which strcmp puts first. For {a: 1,
        // b: 1} against {a: 2}, the pair gives -1, but "b" against "" gives 1, so the left
        // composite sorts last.
        return Sign(std::strcmp(left_only_.GetText(), right_only_.GetText()));
    }

private:
    int result_ = 0;
    Name left_only_;
    Name right_only_;
};

}  // namespace

int CompareValues(const View::Unit& left, const View::Unit& right) {
    // The marker survives when a unit visits nothing. The kind indexes then decide: a dword
    // against such a unit is 6 against 17 and gives -1, and two such units give 0.
    int result = kNotCompared;
    BinaryValueOperation::Apply(PerformValueCompare(result), left, right);
    return result == kNotCompared ? CompareKindsOf(left, right) : result;
}

int CompareUnits(const View::Unit& left, const View::Unit& right) {
    // Beyond saving the walk, this makes a unit that holds a NaN compare 0 with itself, where
    // CompareValues would give 1.
    if (&left == &right) return 0;
    const int by_value = CompareValues(left, right);
    return by_value != 0 ? by_value : CompareTraits(left, right);
}

// False both ways round for a NaN and any other double, which TraitsHolder::Add therefore takes as
// equivalent.
bool UnitLess(const View::Unit& left, const View::Unit& right) {
    return &left != &right && CompareUnits(left, right) < 0;
}

int CompareTraits(const View::Unit& left, const View::Unit& right) {
    TraitsComparisonWalker walker;
    WalkUnitTraits(left, right, walker);
    return walker.Result();
}

int CompareArrays(const View::ArrayValue& left, const View::ArrayValue& right) {
    const uint64_t left_size = left.GetSize();
    const uint64_t right_size = right.GetSize();
    // The sizes decide before any element is read, so {9} sorts before {1, 1}.
    if (left_size != right_size) return left_size < right_size ? -1 : 1;
    ArrayComparisonWalker walker;
    WalkArrayElements(left, right, walker);
    return walker.Result();
}

int CompareComposites(const View::CompositeValue& left, const View::CompositeValue& right) {
    CompositeComparisonWalker walker;
    WalkCompositeProperties(left, right, walker);
    return walker.Result();
}

}  // namespace Por::Util

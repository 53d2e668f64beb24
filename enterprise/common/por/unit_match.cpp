/*
 * Decides whether a source unit satisfies a pattern unit. MatchUnit compares the kinds, runs the
 * pattern's traits through a table that maps each trait name to an operation on the source and the
 * trait's value, and then descends into composite properties. "Or", "Not" and nested properties
 * call MatchUnit again, so the recursion follows the nesting of the pattern. A pattern error
 * surfaces only when evaluation reaches it, because an earlier mismatch ends the match first.
 */
#include "enterprise/common/por/unit_match.h"

#include "enterprise/common/por/const_data_accessor.h"
#include "enterprise/common/por/message_args.h"
#include "enterprise/common/por/module_error.h"
#include "enterprise/common/por/startup_tables_detail.h"
#include "enterprise/common/por/string_value.h"
#include "enterprise/common/por/unit_compare.h"
#include "enterprise/common/por/unit_equality.h"
#include "enterprise/common/por/unit_queries.h"
#include "enterprise/common/por/value_type.h"
#include "enterprise/common/por/visitors.h"
#include "enterprise/common/strings/wildcard.h"

namespace Por::Util {

namespace {

constexpr char kSourceFile[] = "enterprise/common/por/unit_match";

// Must not return: the callers go on to use the operand as if its shape had been checked.
[[noreturn]] void RaisePatternError(ModuleMessage message, const Common::ErrorSite& site) {
    throw ModuleError(Common::Error(kPatternError, GetModuleMessage(message), site));
}

bool IsString(const View::Unit& unit) { return GetValueTypeIndex(unit) == View::kStringType; }

bool IsArray(const View::Unit& unit) { return GetValueTypeIndex(unit) == View::kArrayType; }

bool MatchWildcardText(const View::Unit& text, const std::u16string& pattern) {
    return Common::MatchWildcard(GetStringValue(text), pattern, u'%', u'_');
}

// The ordering operations: a source of the operand's kind whose order against it is, or is not,
// the given one. An operand of another kind is no error, only no match.
template <int Order>
bool OrderIs(const View::Unit& source, const View::Unit& operand) {
    // The kind test comes first so that CompareUnits sees only units of one kind. For "Less", 3
    // against an operand of 5 gives -1, the Order asked for.
    return IsSameValueType(source, operand) && CompareUnits(source, operand) == Order;
}

// Accepts every result but Order, which is how the inclusive operations are built: "GreaterEqual"
// rules out -1, so 5 against 5, which gives 0, holds.
template <int Order>
bool OrderIsNot(const View::Unit& source, const View::Unit& operand) {
    return IsSameValueType(source, operand) && CompareUnits(source, operand) != Order;
}

// MatchUnit has already compared the kinds, so this accepts any source of the pattern's own kind:
// a dword pattern of 0 with this trait matches a dword 7.
bool MatchAnyValue(const View::Unit&, const View::Unit&) { return true; }

bool MatchEqualValue(const View::Unit& source, const View::Unit& operand) {
    return UnitValueEqual(source, operand);
}

// The source is the array here and the operand the element; MatchIn swaps the two roles.
bool MatchIncludedInArray(const View::Unit& source, const View::Unit& operand) {
    return ArrayIncludesUnit(source, operand);
}

bool MatchValueIncludedInArray(const View::Unit& source, const View::Unit& operand) {
    return ArrayIncludesValue(source, operand);
}

bool MatchIn(const View::Unit& source, const View::Unit& operand) {
    return ArrayIncludesUnit(operand, source);
}

bool MatchValueIn(const View::Unit& source, const View::Unit& operand) {
    return ArrayIncludesValue(operand, source);
}

bool MatchIs(const View::Unit& source, const View::Unit& operand) {
    return HasTraitWithValue(source, Name("Is"), operand);
}

bool MatchPrimaryKey(const View::Unit& source, const View::Unit& operand) {
    return HasTraitWithValue(source, Name("PrimaryKey"), operand);
}

bool MatchForeignKey(const View::Unit& source, const View::Unit& operand) {
    return HasTraitWithValue(source, Name("ForeignKey"), operand);
}

bool MatchSource(const View::Unit& source, const View::Unit& operand) {
    // An operand with an "AnyValue" trait asks only whether the source has a "Source" trait; the
    // operand's own value is then ignored.
    if (HasTrait(operand, Name("AnyValue"))) return HasTrait(source, Name("Source"));
    return HasTraitWithValue(source, Name("Source"), operand);
}

// A nil operand without traits matches everything, so its negation matches nothing. An error in
// the inner pattern still throws and is not turned into a match.
bool MatchNot(const View::Unit& source, const View::Unit& operand) {
    return !MatchUnit(source, operand);
}

bool MatchOr(const View::Unit& source, const View::Unit& operand) {
    const uint64_t size = GetArraySize(operand);
    // GetArraySize gives 0 for an empty array and also for an operand that is no array, so both
    // accept every source.
    if (size == 0) return true;
    for (uint64_t index = 0; index < size; ++index) {
        const View::Unit* alternative = GetArrayElement(operand, index);
        if (alternative != nullptr && MatchUnit(source, *alternative)) return true;
    }
    return false;
}

bool ValidateBetweenPattern(const View::Unit& source, const View::Unit& operand) {
    const ConstDataAccessor range(operand);
    const View::Unit& to = range.Child(Name("To")).GetUnit();
    const View::Unit& from = range.Child(Name("From")).GetUnit();
    // Tested before the source is looked at, so a range whose ends differ in kind throws whatever
    // the source is.
    if (!IsSameValueType(from, to))
        RaisePatternError(ModuleMessage::kRangeInclusion,
                          COMMON_ERROR_SITE(kSourceFile, "ValidateBetweenPattern", 60));
    // Both ends are inclusive: with From 5 and To 10, a source of 5 gives 0 and -1 and passes,
    // while 11 gives 1 against To and fails.
    return IsSameValueType(source, to) && CompareUnits(source, from) != -1 &&
           CompareUnits(source, to) != 1;
}

// Stops at the first string element that matches the pattern; other kinds are passed over.
class ArrayElementsLikeMatcher : public ItemProcessor<const View::Unit> {
public:
    explicit ArrayElementsLikeMatcher(const std::u16string& pattern) : pattern_(pattern) {}
    bool Process(const View::Unit& element) override {
        // Overwritten for each element, so stopping at a match is what keeps a later element from
        // clearing it.
        matched_ = IsString(element) && MatchWildcardText(element, pattern_);
        return matched_;
    }
    bool Matched() const { return matched_; }

private:
    const std::u16string& pattern_;
    bool matched_ = false;
};

bool ValidateLikePattern(const View::Unit& source, const View::Unit& operand) {
    if (!IsString(operand))
        RaisePatternError(ModuleMessage::kStructureMismatch,
                          COMMON_ERROR_SITE(kSourceFile, "ValidateLikePattern", 144));
    // An array without the "Searchable" trait falls through to the string test and does not match.
    // Through MatchUnit, an array gets here only if the pattern unit is itself an array.
    if (IsSearchableArray(source)) {
        // The matcher keeps only a reference to the pattern, so this string has to outlive the
        // walk.
        const std::u16string pattern = GetStringValue(operand);
        ArrayElementsLikeMatcher matcher(pattern);
        ForEachArrayElement(source, matcher);
        return matcher.Matched();
    }
    return IsString(source) && MatchWildcardText(source, GetStringValue(operand));
}

bool DirectRelativePattern(const View::Unit& source, const View::Unit& operand) {
    if (!IsString(operand))
        RaisePatternError(ModuleMessage::kStructureMismatch,
                          COMMON_ERROR_SITE(kSourceFile, "DirectRelativePattern", 201));
    if (!IsString(source)) return false;
    const std::u16string& text = GetStringValue(source);
    const std::u16string& prefix = GetStringValue(operand);
    // A prefix test: compare clamps the count to the text's length, so "a" against "ab" is simply
    // unequal. An empty prefix matches every string.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Stops at the first element whose value the other array holds.
class ArrayElementsMatcher : public ItemProcessor<const View::Unit> {
public:
    explicit ArrayElementsMatcher(const View::Unit& other) : other_(other) {}
    bool Process(const View::Unit& element) override {
        matched_ = ArrayIncludesValue(other_, element);
        return matched_;
    }
    bool Matched() const { return matched_; }

private:
    const View::Unit& other_;
    bool matched_ = false;
};

// Unlike in "Like", a source of the wrong kind is an error here. If either array is empty, no
// element is found and the result is false.
bool HasIntersectionPattern(const View::Unit& source, const View::Unit& operand) {
    if (!IsArray(source))
        RaisePatternError(ModuleMessage::kStructureMismatch,
                          COMMON_ERROR_SITE(kSourceFile, "HasIntersectionPattern", 264));
    if (!IsArray(operand))
        RaisePatternError(ModuleMessage::kStructureMismatch,
                          COMMON_ERROR_SITE(kSourceFile, "HasIntersectionPattern", 267));
    ArrayElementsMatcher matcher(operand);
    ForEachArrayElement(source, matcher);
    return matcher.Matched();
}

// Built before main, in this order; never changed afterwards.
const detail::PatternMap kPatternMap = {
    {"AnyValue", MatchAnyValue},
    {"Between", ValidateBetweenPattern},
    {"EqualValue", MatchEqualValue},
    {"Greater", OrderIs<1>},
    {"GreaterEqual", OrderIsNot<-1>},
    {"IncludedInArray", MatchIncludedInArray},
    {"ValueIncludedInArray", MatchValueIncludedInArray},
    {"In", MatchIn},
    {"ValueIn", MatchValueIn},
    {"Is", MatchIs},
    {"Less", OrderIs<-1>},
    {"LessEqual", OrderIsNot<1>},
    {"Like", ValidateLikePattern},
    {"Not", MatchNot},
    {"Or", MatchOr},
    {"Source", MatchSource},
    {"PrimaryKey", MatchPrimaryKey},
    {"ForeignKey", MatchForeignKey},
    {"DirectRelative", DirectRelativePattern},
    {"HasIntersection", HasIntersectionPattern},
};

detail::PatternMatcher GetPatternByName(const Name& name) {
    const auto entry = kPatternMap.find(name);
    if (entry != kPatternMap.end()) return entry->second;
    const std::u16string text =
        FormatMessageArgs(GetModuleMessage(ModuleMessage::kPatternNotRegistered), name);
    throw ModuleError(Common::Error(kPatternError, text.c_str(),
                                    COMMON_ERROR_SITE(kSourceFile, "GetPatternByName", 312)));
}

// Every trait of the pattern must hold for the source; stops at the first that does not.
class PatternTraitProcessor : public ItemProcessor<const View::Trait> {
public:
    explicit PatternTraitProcessor(const View::Unit& source) : source_(source) {}
    bool Process(const View::Trait& trait) override {
        ++traits_;
        result_ = GetPatternByName(trait.GetName())(source_, trait.GetValue());
        // A true result stops the walk, so the outcome is inverted: a trait that holds lets the
        // next one be tried.
        return !result_;
    }
    bool Result() const { return result_; }
    // Tells a pattern without traits, whose Result is also true, from one whose traits all held.
    bool HadTraits() const { return traits_ != 0; }

private:
    const View::Unit& source_;
    bool result_ = true;
    size_t traits_ = 0;
};

// Every property of the pattern must match the source's property of that name.
class PatternPropertyMatcher : public ItemProcessor<const View::Property> {
public:
    explicit PatternPropertyMatcher(const View::CompositeValue& source) : source_(source) {}
    bool Process(const View::Property& pattern) override {
        SourcePropertyMatcher matcher(pattern.GetValue());
        // A missing name fails the match, so even a nil pattern property requires the source to
        // have that property. Source properties that the pattern does not name are not looked at.
        result_ = source_.ProcessProperty(pattern.GetName(), matcher) && matcher.Result();
        return !result_;
    }
    bool Result() const { return result_; }

private:
    class SourcePropertyMatcher : public ItemProcessor<const View::Property> {
    public:
        explicit SourcePropertyMatcher(const View::Unit& pattern) : pattern_(pattern) {}
        bool Process(const View::Property& source) override {
            result_ = MatchUnit(source.GetValue(), pattern_);
            return true;
        }
        bool Result() const { return result_; }

    private:
        const View::Unit& pattern_;
        bool result_ = false;
    };

    const View::CompositeValue& source_;
    bool result_ = true;
};

// Second step of a double dispatch: PatternVisitor has found the pattern to be a composite, and
// this visitor obtains the source as one, so that their properties can be matched.
class CompositeSourceVisitor : public View::NullVisitor {
public:
    explicit CompositeSourceVisitor(const View::CompositeValue& pattern) : pattern_(pattern) {}
    using NullVisitor::Visit;
    void Visit(const View::CompositeValue& source) override {
        PatternPropertyMatcher matcher(source);
        pattern_.ForEach(matcher);
        result_ = matcher.Result();
    }
    bool Result() const { return result_; }

private:
    const View::CompositeValue& pattern_;
    bool result_ = true;
};

class PatternVisitor : public View::NullVisitor {
public:
    explicit PatternVisitor(const View::Unit& source) : source_(source) {}
    using NullVisitor::Visit;
    void Visit(const View::CompositeValue& pattern) override {
        CompositeSourceVisitor visitor(pattern);
        source_.Accept(visitor);
        result_ = visitor.Result();
    }
    bool Result() const { return result_; }

private:
    const View::Unit& source_;
    // Stays true for a pattern that is no composite, so the property stage adds no condition
    // there.
    bool result_ = true;
};

}  // namespace

bool MatchUnit(const View::Unit& source, const View::Unit& pattern) {
    const uint32_t kind = GetValueTypeIndex(pattern);
    // Comes before the kind test because this pattern accepts sources of every kind. A nil pattern
    // with traits goes on and needs a nil source.
    if (kind == View::kNilType && !HasTraits(pattern)) return true;
    if (kind != GetValueTypeIndex(source)) return false;
    PatternTraitProcessor traits(source);
    pattern.GetTraits().ForEach(traits);
    // Traits replace the comparison of values: a dword pattern of 0 with "Greater" 5 accepts 7. A
    // composite without traits passes here, since Result starts as true, and is judged by its
    // properties below.
    const bool matched = traits.HadTraits() || kind == View::kCompositeType
                             ? traits.Result()
                             : UnitValueEqual(source, pattern);
    if (!matched) return false;
    PatternVisitor visitor(source);
    pattern.Accept(visitor);
    return visitor.Result();
}

}  // namespace Por::Util

namespace Por::detail {

const PatternMap& GetPatternMap() { return Util::kPatternMap; }

}  // namespace Por::detail

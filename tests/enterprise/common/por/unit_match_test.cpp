// Matching units against patterns: each match operation with a match and a non-match, the
// combinations of traits and properties, and every error with its code, text and site.
#include "enterprise/common/por/unit_match.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "enterprise/common/por/module_error.h"
#include "tests/enterprise/common/por/module_error_expect.h"
#include "tests/enterprise/common/por/test_units.h"

namespace {

using namespace por_test;

// Runs MatchUnit over a table of source and pattern pairs and checks either the answer or the
// error it throws. A pattern is itself a unit: its traits name operations and hold their operands,
// its kind normally has to fit the source, and the properties of a composite pattern are patterns
// in turn. Small builders make such units and the expected errors, and Case ties a pair to its
// outcome. RunCases builds each pair, calls MatchUnit once and goes on to the next row even after
// a failed check.
const char kMatchFile[] = "enterprise/common/por/unit_match";
const char16_t kStructureMismatch[] = u"POR: Object internal structure mismatch.";

// A pattern: a value (its own value counts only without traits) with one trait.
UnitPtr Pattern(UnitPtr value, Por::Name operation, UnitPtr operand) {
    // The trait's name picks the operation and its value is the operand. Pattern(Dword(0), "Less",
    // Dword(10)) asks for a dword below 10: the 0 is not compared, but its kind is, so a qword
    // source fails even AnyValue.
    return WithTraits(std::move(value), Field{std::move(operation), std::move(operand)});
}

// Builds the operand of Between. Both ends belong to the range and must be of one kind: a dword
// From with a qword To throws, while two qword ends against a dword source just do not match.
UnitPtr Range(UnitPtr from, UnitPtr to) {
    return CompositeOf(Field{"From", std::move(from)}, Field{"To", std::move(to)});
}

// Like looks into an array only when it carries this trait, whose value is nil here. Then one
// fitting string is enough, and elements of other kinds, such as the dword 5 between two strings,
// are passed over.
UnitPtr Searchable(UnitPtr array) {
    return WithTraits(std::move(array), Field{"Searchable", Nil()});
}

// One row. When error is set, matches is not read, so the false in the error rows says nothing
// about an answer.
struct Case {
    const char* what;
    std::function<UnitPtr()> source;
    std::function<UnitPtr()> pattern;
    bool matches;
    std::optional<ExpectedModuleError> error = std::nullopt;
};

// These errors share one code and one file, so a row gives just text, function and line. The two
// HasIntersection rows differ in the line alone, which is how they show that the source is tested
// before the operand.
ExpectedModuleError MatchError(const char16_t* text, const char* function, int32_t line) {
    return {0xfa000e, text, kMatchFile, function, line};
}

// A missing end of Between is reported by the accessor that looks it up, hence another code,
// another file and one fixed site; only the text names the element.
ExpectedModuleError MissingElement(const char16_t* text) {
    return {0xfa0020, text, "enterprise/common/por/const_data_accessor", "EnsureUnitIsValid", 94};
}

// Each row either compares the answer or must throw a ModuleError with the expected contents. An
// exception of another type, or one from a row that expects an answer, is not caught here, so it
// leaves the function and the remaining rows do not run.
void RunCases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        // The units are built outside the try block, so an exception from a builder cannot pass
        // for the expected one.
        const UnitPtr source = c.source();
        const UnitPtr pattern = c.pattern();
        if (!c.error) {
            EXPECT_EQ(Por::Util::MatchUnit(*source, *pattern), c.matches) << c.what;
            continue;
        }
        try {
            static_cast<void>(Por::Util::MatchUnit(*source, *pattern));
            // Reached only when MatchUnit returns. ADD_FAILURE records the failure without leaving
            // the function, so the later rows still run.
            ADD_FAILURE() << c.what << ": no throw";
        } catch (const Por::ModuleError& error) {
            EXPECT_TRUE(ModuleErrorIs(error, *c.error)) << c.what;
        }
    }
}

// Two operations work on text. In Like, % stands for any run of characters, also an empty one, and
// _ for exactly one: %cd_ fits cd1 and xxcd2, but not cd, which leaves nothing for _, nor xcd12,
// which leaves two characters after cd. DirectRelative asks whether the source begins with the
// operand, so pqr accepts pqrst and rejects pq. For both, a dword source answers false, while a
// dword operand against a string throws.
TEST(PorUnitMatchTest, OperationsCombinationsAndErrors) {
    // The ordering operations need source and operand of one kind. Dword 6 against Greater with
    // qword 5 answers false, and so does dword 1 against LessEqual with sqword 10, though the
    // numbers alone would fit; neither throws. Between takes in both ends: for 1 to 3, the sources
    // 1 and 3 match, 0 and 4 do not.
    RunCases({
        // Each operation, with a match and a non-match.
        {"AnyValue", [] { return Dword(7); }, [] { return Pattern(Dword(0), "AnyValue", Nil()); },
         true},
        {"AnyValue of another kind", [] { return Qword(7); },
         [] { return Pattern(Dword(0), "AnyValue", Nil()); }, false},
        {"Between includes From", [] { return Dword(1); },
         [] { return Pattern(Dword(0), "Between", Range(Dword(1), Dword(3))); }, true},
        {"Between includes To", [] { return Dword(3); },
         [] { return Pattern(Dword(0), "Between", Range(Dword(1), Dword(3))); }, true},
        {"Between, above To", [] { return Dword(4); },
         [] { return Pattern(Dword(0), "Between", Range(Dword(1), Dword(3))); }, false},
        {"Between, below From", [] { return Dword(0); },
         [] { return Pattern(Dword(0), "Between", Range(Dword(1), Dword(3))); }, false},
        {"Between ends of another kind than the source", [] { return Dword(2); },
         [] { return Pattern(Dword(0), "Between", Range(Qword(1), Qword(3))); }, false},
        {"Between over a map of pairs", [] { return Dword(2); },
         [] {
             // Between also reads its ends from an array of pairs, where first holds the name and
             // second the value. This is the same range of 1 to 3, and 2 lies inside it.
             return Pattern(
                 Dword(0), "Between",
                 ArrayOf(CompositeOf(Field{"first", String(u"From")}, Field{"second", Dword(1)}),
                         CompositeOf(Field{"first", String(u"To")}, Field{"second", Dword(3)})));
         },
         true},
        {"EqualValue",
         [] {
             return WithTraits(Dword(5), Field{"T", Nil()});
         },
         [] { return Pattern(Dword(0), "EqualValue", Dword(5)); }, true},
        {"EqualValue, another value", [] { return Dword(6); },
         [] { return Pattern(Dword(0), "EqualValue", Dword(5)); }, false},
        {"Greater, whatever the pattern's own value", [] { return Dword(6); },
         [] { return Pattern(Dword(100), "Greater", Dword(5)); }, true},
        {"Greater, equal", [] { return Dword(5); },
         [] { return Pattern(Dword(0), "Greater", Dword(5)); }, false},
        {"Greater, a qword operand against a dword", [] { return Dword(6); },
         [] { return Pattern(Dword(0), "Greater", Qword(5)); }, false},
        {"GreaterEqual, equal", [] { return Dword(5); },
         [] { return Pattern(Dword(0), "GreaterEqual", Dword(5)); }, true},
        {"GreaterEqual, below", [] { return Dword(4); },
         [] { return Pattern(Dword(0), "GreaterEqual", Dword(5)); }, false},
        {"Less", [] { return Dword(3); }, [] { return Pattern(Dword(0), "Less", Dword(10)); },
         true},
        {"Less, equal", [] { return Dword(10); },
         [] { return Pattern(Dword(0), "Less", Dword(10)); }, false},
        {"LessEqual, equal", [] { return Dword(10); },
         [] { return Pattern(Dword(0), "LessEqual", Dword(10)); }, true},
        {"LessEqual, above", [] { return Dword(11); },
         [] { return Pattern(Dword(0), "LessEqual", Dword(10)); }, false},
        {"LessEqual, a sqword operand", [] { return Dword(1); },
         [] { return Pattern(Dword(0), "LessEqual", SQword(10)); }, false},
        {"IncludedInArray", [] { return ArrayOf(Dword(1), Dword(2)); },
         [] { return Pattern(ArrayOf(), "IncludedInArray", Dword(2)); }, true},
        {"IncludedInArray counts the element's traits",
         [] {
             // The element 2 with its trait T is not equal as a unit to the plain operand 2, so
             // this lookup fails; ValueIncludedInArray in the next row finds it because it leaves
             // that trait out of account.
             return ArrayOf(WithTraits(Dword(2), Field{"T", Nil()}));
         },
         [] { return Pattern(ArrayOf(), "IncludedInArray", Dword(2)); }, false},
        {"ValueIncludedInArray",
         [] {
             return ArrayOf(WithTraits(Dword(2), Field{"T", Nil()}));
         },
         [] { return Pattern(ArrayOf(), "ValueIncludedInArray", Dword(2)); }, true},
        {"ValueIncludedInArray, absent", [] { return ArrayOf(Dword(3)); },
         [] { return Pattern(ArrayOf(), "ValueIncludedInArray", Dword(2)); }, false},
        {"In", [] { return Dword(2); },
         [] { return Pattern(Dword(0), "In", ArrayOf(Dword(1), Dword(2))); }, true},
        {"In counts the source's traits",
         [] {
             // In is the same lookup turned round, with the array in the operand and the source as
             // the element sought, so here it is the source's trait that prevents a match.
             return WithTraits(Dword(2), Field{"T", Nil()});
         },
         [] { return Pattern(Dword(0), "In", ArrayOf(Dword(1), Dword(2))); }, false},
        {"ValueIn",
         [] {
             return WithTraits(Dword(2), Field{"T", Nil()});
         },
         [] { return Pattern(Dword(0), "ValueIn", ArrayOf(Dword(1), Dword(2))); }, true},
        {"ValueIn, an operand that is no array", [] { return Dword(2); },
         [] { return Pattern(Dword(0), "ValueIn", Dword(2)); }, false},
        {"Is",
         [] {
             // Is compares the source's own trait of that name with the operand, x with x; the
             // values 1 and 0 are not compared.
             return WithTraits(Dword(1), Field{"Is", String(u"x")});
         },
         [] { return Pattern(Dword(0), "Is", String(u"x")); }, true},
        {"Is, another value",
         [] {
             return WithTraits(Dword(1), Field{"Is", String(u"y")});
         },
         [] { return Pattern(Dword(0), "Is", String(u"x")); }, false},
        {"Like %cd_ and cd1", [] { return String(u"cd1"); },
         [] { return Pattern(String(u""), "Like", String(u"%cd_")); }, true},
        {"Like %cd_ and xxcd2", [] { return String(u"xxcd2"); },
         [] { return Pattern(String(u""), "Like", String(u"%cd_")); }, true},
        {"Like %cd_ and cd", [] { return String(u"cd"); },
         [] { return Pattern(String(u""), "Like", String(u"%cd_")); }, false},
        {"Like %cd_ and xcd12", [] { return String(u"xcd12"); },
         [] { return Pattern(String(u""), "Like", String(u"%cd_")); }, false},
        {"Like, a searchable array with one matching string",
         [] { return Searchable(ArrayOf(String(u"zz"), Dword(5), String(u"xcd1"))); },
         [] { return Pattern(ArrayOf(), "Like", String(u"%cd_")); }, true},
        {"Like, a searchable array without one",
         [] { return Searchable(ArrayOf(String(u"zz"), Dword(5))); },
         [] { return Pattern(ArrayOf(), "Like", String(u"%cd_")); }, false},
        {"Like, an array that is not searchable", [] { return ArrayOf(String(u"cd1")); },
         [] { return Pattern(ArrayOf(), "Like", String(u"%cd_")); }, false},
        {"Like, a source that is no string", [] { return Dword(1); },
         [] { return Pattern(Dword(0), "Like", String(u"%")); }, false},
        {"Not", [] { return Dword(3); },
         [] { return Pattern(Dword(0), "Not", Pattern(Dword(0), "Greater", Dword(5))); }, true},
        {"Not, the inner pattern matches", [] { return Dword(6); },
         [] { return Pattern(Dword(0), "Not", Pattern(Dword(0), "Greater", Dword(5))); }, false},
        {"Or, the second alternative", [] { return Dword(9); },
         [] {
             return Pattern(Dword(0), "Or",
                            ArrayOf(Pattern(Dword(0), "Less", Dword(2)),
                                    Pattern(Dword(0), "Greater", Dword(8))));
         },
         true},
        {"Or, no alternative", [] { return Dword(5); },
         [] {
             // 5 is neither below 2 nor above 8, so no alternative holds. That is not the same as
             // having none: an empty array, or an operand that is no array, matches.
             return Pattern(Dword(0), "Or",
                            ArrayOf(Pattern(Dword(0), "Less", Dword(2)),
                                    Pattern(Dword(0), "Greater", Dword(8))));
         },
         false},
        {"Or, an empty array", [] { return Dword(5); },
         [] { return Pattern(Dword(0), "Or", ArrayOf()); }, true},
        {"Or, an operand that is no array", [] { return Dword(5); },
         [] { return Pattern(Dword(0), "Or", Dword(1)); }, true},
        {"Source of any value",
         [] {
             // An AnyValue operand asks merely that the source has a Source trait. It is not
             // matched as a nil pattern with a trait, which would reject the dword 4 for its kind,
             // as a row further down shows.
             return WithTraits(Dword(1), Field{"Source", Dword(4)});
         },
         [] { return Pattern(Dword(0), "Source", Pattern(Nil(), "AnyValue", Nil())); }, true},
        {"Source of any value, no Source", [] { return Dword(1); },
         [] { return Pattern(Dword(0), "Source", Pattern(Nil(), "AnyValue", Nil())); }, false},
        {"Source of a value",
         [] {
             return WithTraits(Dword(1), Field{"Source", String(u"db")});
         },
         [] { return Pattern(Dword(0), "Source", String(u"db")); }, true},
        {"Source of another value",
         [] {
             return WithTraits(Dword(1), Field{"Source", String(u"db")});
         },
         [] { return Pattern(Dword(0), "Source", String(u"other")); }, false},
        {"PrimaryKey",
         [] {
             return WithTraits(Dword(1), Field{"PrimaryKey", Boolean(true)});
         },
         [] { return Pattern(Dword(0), "PrimaryKey", Boolean(true)); }, true},
        {"PrimaryKey, absent",
         [] {
             return WithTraits(Dword(1), Field{"ForeignKey", Boolean(true)});
         },
         [] { return Pattern(Dword(0), "PrimaryKey", Boolean(true)); }, false},
        {"ForeignKey",
         [] {
             return WithTraits(Dword(1), Field{"ForeignKey", String(u"t")});
         },
         [] { return Pattern(Dword(0), "ForeignKey", String(u"t")); }, true},
        {"ForeignKey, another value",
         [] {
             return WithTraits(Dword(1), Field{"ForeignKey", String(u"t")});
         },
         [] { return Pattern(Dword(0), "ForeignKey", String(u"u")); }, false},
        {"DirectRelative, equal", [] { return String(u"pqr"); },
         [] { return Pattern(String(u""), "DirectRelative", String(u"pqr")); }, true},
        {"DirectRelative, longer", [] { return String(u"pqrst"); },
         [] { return Pattern(String(u""), "DirectRelative", String(u"pqr")); }, true},
        {"DirectRelative, shorter", [] { return String(u"pq"); },
         [] { return Pattern(String(u""), "DirectRelative", String(u"pqr")); }, false},
        {"DirectRelative, an empty operand", [] { return String(u"x"); },
         [] { return Pattern(String(u""), "DirectRelative", String(u"")); }, true},
        {"DirectRelative, a source that is no string", [] { return Dword(1); },
         [] { return Pattern(Dword(0), "DirectRelative", String(u"p")); }, false},
        {"HasIntersection", [] { return ArrayOf(Dword(1), Dword(3)); },
         [] { return Pattern(ArrayOf(), "HasIntersection", ArrayOf(Dword(3), Dword(4))); }, true},
        {"HasIntersection, disjoint", [] { return ArrayOf(Dword(1), Dword(2)); },
         [] { return Pattern(ArrayOf(), "HasIntersection", ArrayOf(Dword(3), Dword(4))); }, false},
        {"HasIntersection, two empty arrays", [] { return ArrayOf(); },
         [] { return Pattern(ArrayOf(), "HasIntersection", ArrayOf()); }, false},
        // Patterns without traits, several traits, and composite patterns.
        {"a nil pattern without traits matches a composite",
         [] {
             // Without traits, nil accepts a source of another kind, here a composite. Give it a
             // trait and its kind counts again, so the next row rejects dword 1 and the one after
             // accepts nil.
             return CompositeOf(Field{"a", Dword(1)});
         },
         [] { return Nil(); }, true},
        {"a nil pattern with a trait never matches a source that is not nil",
         [] { return Dword(1); }, [] { return Pattern(Nil(), "AnyValue", Nil()); }, false},
        {"a nil pattern with a trait and a nil source", [] { return Nil(); },
         [] { return Pattern(Nil(), "AnyValue", Nil()); }, true},
        {"a pattern without traits matches its own value", [] { return Dword(5); },
         [] { return Dword(5); }, true},
        {"a pattern without traits, another value", [] { return Dword(6); },
         [] { return Dword(5); }, false},
        {"a pattern without traits, another kind", [] { return Qword(5); }, [] { return Dword(5); },
         false},
        {"GreaterEqual 1 and LessEqual 3: 1", [] { return Dword(1); },
         [] {
             // Several traits must all hold. This row and the four after it walk the range of 1 to
             // 3: both ends pass, 0 fails the first trait, and 4 passes the first but fails the
             // second.
             return WithTraits(Dword(0), Field{"GreaterEqual", Dword(1)},
                               Field{"LessEqual", Dword(3)});
         },
         true},
        {"GreaterEqual 1 and LessEqual 3: 2", [] { return Dword(2); },
         [] {
             return WithTraits(Dword(0), Field{"GreaterEqual", Dword(1)},
                               Field{"LessEqual", Dword(3)});
         },
         true},
        {"GreaterEqual 1 and LessEqual 3: 3", [] { return Dword(3); },
         [] {
             return WithTraits(Dword(0), Field{"GreaterEqual", Dword(1)},
                               Field{"LessEqual", Dword(3)});
         },
         true},
        {"GreaterEqual 1 and LessEqual 3: 0", [] { return Dword(0); },
         [] {
             return WithTraits(Dword(0), Field{"GreaterEqual", Dword(1)},
                               Field{"LessEqual", Dword(3)});
         },
         false},
        {"GreaterEqual 1 and LessEqual 3: 4", [] { return Dword(4); },
         [] {
             return WithTraits(Dword(0), Field{"GreaterEqual", Dword(1)},
                               Field{"LessEqual", Dword(3)});
         },
         false},
        {"the first trait that fails stops before an unknown name", [] { return Dword(5); },
         [] {
             // 5 is not below 2, so matching ends at Less with false. Equal is not a registered
             // name and throws when it is looked up, so this row depends on the traits being taken
             // in the order they are held.
             return WithTraits(Dword(0), Field{"Less", Dword(2)}, Field{"Equal", Dword(5)});
         },
         false},
        {"a composite property with Less 10, whatever else the source holds",
         [] {
             return CompositeOf(Field{"b", String(u"x")}, Field{"a", Dword(3)});
         },
         [] {
             return CompositeOf(Field{"a", Pattern(Dword(0), "Less", Dword(10))});
         },
         true},
        {"a composite property that fails",
         [] {
             return CompositeOf(Field{"a", Dword(11)});
         },
         [] {
             return CompositeOf(Field{"a", Pattern(Dword(0), "Less", Dword(10))});
         },
         false},
        {"a composite source without the property",
         [] {
             // A property missing from the source makes the answer false. This differs from a
             // missing end in a Between operand, which throws.
             return CompositeOf(Field{"b", Dword(3)});
         },
         [] {
             return CompositeOf(Field{"a", Pattern(Dword(0), "Less", Dword(10))});
         },
         false},
        {"a composite pattern without properties or traits",
         [] {
             // With nothing to check, the composite matches whatever it holds, but the kind still
             // counts: an empty composite pattern rejects an array in a later row.
             return CompositeOf(Field{"b", Dword(3)});
         },
         [] { return CompositeOf(); }, true},
        {"a composite pattern's traits and properties",
         [] {
             // Both parts have to hold: the Is trait, nil on both sides, and the property a, 3 on
             // both sides.
             return WithTraits(CompositeOf(Field{"a", Dword(3)}), Field{"Is", Nil()});
         },
         [] {
             return Pattern(CompositeOf(Field{"a", Dword(3)}), "Is", Nil());
         },
         true},
        {"a composite pattern's trait fails",
         [] {
             return CompositeOf(Field{"a", Dword(3)});
         },
         [] {
             return Pattern(CompositeOf(Field{"a", Dword(3)}), "Is", Nil());
         },
         false},
        {"a composite pattern against an array", [] { return ArrayOf(); },
         [] { return CompositeOf(); }, false},
        // Every error, with its code, text and site.
        {"an unregistered trait name", [] { return Dword(5); },
         [] { return Pattern(Dword(0), "Equal", Dword(5)); }, false,
         MatchError(u"POR: Name 'Equal' of the trait is not registered for pattern.",
                    "GetPatternByName", 312)},
        {"Between, From a dword and To a qword", [] { return Dword(1); },
         [] { return Pattern(Dword(0), "Between", Range(Dword(1), Qword(3))); }, false,
         MatchError(u"POR: Failed to check range inclusion.", "ValidateBetweenPattern", 60)},
        {"Between without To", [] { return Dword(1); },
         [] {
             return Pattern(Dword(0), "Between", CompositeOf(Field{"From", Dword(1)}));
         },
         false, MissingElement(u"POR: Element 'To' cannot be found.")},
        {"Between without either end: To is looked up first", [] { return Dword(1); },
         [] { return Pattern(Dword(0), "Between", CompositeOf()); }, false,
         MissingElement(u"POR: Element 'To' cannot be found.")},
        {"Between without From", [] { return Dword(1); },
         [] {
             // To is found first, so the lookup gets as far as From and the error names that one.
             return Pattern(Dword(0), "Between", CompositeOf(Field{"To", Dword(1)}));
         },
         false, MissingElement(u"POR: Element 'From' cannot be found.")},
        {"Like with a dword operand", [] { return String(u"a"); },
         [] { return Pattern(String(u""), "Like", Dword(1)); }, false,
         MatchError(kStructureMismatch, "ValidateLikePattern", 144)},
        {"DirectRelative with a dword operand", [] { return String(u"a"); },
         [] { return Pattern(String(u""), "DirectRelative", Dword(1)); }, false,
         MatchError(kStructureMismatch, "DirectRelativePattern", 201)},
        {"HasIntersection tests the source first", [] { return Dword(1); },
         [] { return Pattern(Dword(0), "HasIntersection", Dword(1)); }, false,
         MatchError(kStructureMismatch, "HasIntersectionPattern", 264)},
        {"HasIntersection with an operand that is no array", [] { return ArrayOf(Dword(1)); },
         [] { return Pattern(ArrayOf(), "HasIntersection", Dword(1)); }, false,
         MatchError(kStructureMismatch, "HasIntersectionPattern", 267)},
        {"an error deep in a composite pattern",
         [] {
             // The source has an a, so the nested pattern is reached and its unknown name looked
             // up. The error leaves MatchUnit with the same code, function and line as for a
             // top-level trait.
             return CompositeOf(Field{"a", Dword(1)});
         },
         [] {
             return CompositeOf(Field{"a", Pattern(Dword(0), "Unknown", Nil())});
         },
         false,
         MatchError(u"POR: Name 'Unknown' of the trait is not registered for pattern.",
                    "GetPatternByName", 312)},
    });
}

}  // namespace

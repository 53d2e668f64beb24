// The order of error values: codes, causes, then named parameters, and nothing else.
#include "enterprise/common/por/error_compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/common/error_parameters.h"

namespace {

using Common::Error;
using Common::ErrorParameter;
using Common::ErrorParameterKind;

// The id is the file's base plus the line, the same sum that ModuleErrorIs expects of library
// errors.
Common::ErrorSite Site(const char* file, int32_t line) {
    return {Common::ErrorSiteBase(file) + static_cast<uint64_t>(line), file, "Raise", line};
}
const Common::ErrorSite kSite = Site("tests/errors", 1);

// This kind has no text parameters and one integer; the count after each array must match its
// length.
const char* const kCodeIntegers[] = {"code"};
constexpr ErrorParameterKind kCodeKind = {nullptr, 0, "code,$module", kCodeIntegers, 1};
// The flag is true for a parameter passed as UTF-16 text and false for a narrow one, as WithPath
// and WithKey show.
constexpr ErrorParameter kPathParameters[] = {{"path", true}};
constexpr ErrorParameterKind kPathKind = {kPathParameters, 1, "path,$module"};
constexpr ErrorParameter kTwoPathParameters[] = {{"path1", true}, {"path2", true}};
constexpr ErrorParameterKind kTwoPathKind = {kTwoPathParameters, 2, "path1,path2,$module"};
constexpr ErrorParameter kPathNameParameters[] = {{"path", true}, {"name", true}};
constexpr ErrorParameterKind kPathNameKind = {kPathNameParameters, 2, "path,name,$module"};
constexpr ErrorParameter kKeyParameters[] = {{"key", false}};
constexpr ErrorParameterKind kKeyKind = {kKeyParameters, 1, "key,$module"};

Error Plain(uint32_t code) { return Error(code, u"text", kSite); }
// The integer is stored as unsigned 64 bits, so -1 goes in as 2^64 - 1 and the comparison has to
// read it back as signed.
Error WithCode(uint32_t code, int64_t value) {
    return Common::MakeParameterError<kCodeKind>(code, u"text", {}, {static_cast<uint64_t>(value)},
                                                 kSite);
}
// A null path makes a record whose value is missing, which differs from an empty one: u"" against
// null is expected to give 1.
Error WithPath(const char16_t* path) {
    return Common::MakeParameterError<kPathKind>(9, u"text", {path}, kSite);
}
Error WithKey(const char* key) {
    return Common::MakeParameterError<kKeyKind>(9, u"text", {key}, kSite);
}
// Takes the head by value so that chains can be nested in one expression: WithCause(Plain(4),
// WithCause(Plain(2), Plain(8))) gives the codes 4, 2, 8.
Error WithCause(Error head, const Error& cause) {
    head.SetCause(cause);
    return head;
}

void NoText(const Common::ErrorInfo*, std::u16string& text) { text.clear(); }
// Operations for a record without text, integers or wide parameters. ZeroHead uses them to get a
// head that exists but has code 0, while Error() has no head; the comparison must treat the two as
// equal.
const Common::ErrorInfoOps kBareOps = {Common::FreeErrorInfoBytes,
                                       Common::CloneErrorInfoBytes,
                                       NoText,
                                       Common::ErrorInfoNoIntParameter,
                                       Common::ErrorInfoModuleParameter,
                                       Common::ErrorInfoNoWideParameter,
                                       Common::ErrorInfoModuleNames};

// A record of code 0 at the head of an error.
Error ZeroHead() { return Error(Common::AllocateErrorInfo(0, &kBareOps, kSite, nullptr, 0)); }

// The kind of kCodeKind, but "$module" answers another module's name.
const char* OtherModule(const Common::ErrorInfo*, const char* name) {
    // A null answer means that there is no such narrow parameter, so "$module" is the one name
    // with a value here.
    return std::strcmp(name, "$module") == 0 ? "another_module" : nullptr;
}
// Copies the whole table and replaces one entry, so records made with it differ from those of
// WithCode in their answer for "$module" and keep the same list of names.
Common::ErrorInfoOps MakeOtherModuleOps() {
    Common::ErrorInfoOps ops = Common::ErrorParameterOps<kCodeKind>::kOps;
    ops.GetNarrowParameter = OtherModule;
    return ops;
}
const Common::ErrorInfoOps kOtherModuleOps = MakeOtherModuleOps();
// The integer is fixed at 5 so that FromOtherModule(4) matches WithCode(4, 5) in everything but
// the module.
Error FromOtherModule(uint32_t code) {
    return Common::MakeParameterError(code, &kOtherModuleOps, kCodeKind, u"text", {}, {5}, kSite);
}

TEST(PorCompareErrorsTest, CodesCausesAndParametersDecideInThatOrder) {
    // The errors are built by functions when the loop reaches the case, so cases share no error
    // objects.
    struct Case {
        const char* what;
        std::function<Error()> left;
        std::function<Error()> right;
        int order;
    };
    // Codes compare as unsigned, so 0x80000000 is above 1. Integers run the other way, the greater
    // first: 5 against 7 gives 1, and so does -1 against 1. UTF-16 values compare by length first,
    // the longer one leading, which puts "abc" before "b". At equal length their stored bytes
    // decide: U+00FF is FF 00 and U+0100 is 00 01, so FF against 00 gives 1 although the unit
    // itself is smaller. Narrow values compare as unsigned bytes, so C3 comes after "z", which is
    // 7A.
    const Case kCases[] = {
        {"empty, empty", [] { return Error(); }, [] { return Error(); }, 0},
        {"empty, code 5", [] { return Error(); }, [] { return Plain(5); }, -1},
        {"code 5, empty", [] { return Plain(5); }, [] { return Error(); }, 1},
        {"empty, a head of code 0", [] { return Error(); }, ZeroHead, 0},
        {"0x80000000, 1", [] { return Plain(0x80000000u); }, [] { return Plain(1); }, 1},
        {"codes 5 and 5, whatever texts, files and lines",
         [] { return Error(5, u"one", Site("one/file", 10)); },
         [] { return Error(5, u"two", Site("two/file", 20)); }, 0},
        {"causes 2 and 3 decide before the heads' parameters",
         [] { return WithCause(WithCode(4, 1), Plain(2)); },
         [] { return WithCause(WithCode(4, 9), Plain(3)); }, -1},
        {"a cause against none", [] { return WithCause(Plain(4), Plain(2)); },
         [] { return Plain(4); }, 1},
        {"causes to the ends of both chains",
         [] { return WithCause(Plain(4), WithCause(Plain(2), Plain(8))); },
         [] { return WithCause(Plain(4), WithCause(Plain(2), Plain(7))); }, 1},
        {"integers 5, 7: the greater first", [] { return WithCode(4, 5); },
         [] { return WithCode(4, 7); }, 1},
        {"integers 7, 5", [] { return WithCode(4, 7); }, [] { return WithCode(4, 5); }, -1},
        {"integers as signed numbers", [] { return WithCode(4, -1); },
         [] { return WithCode(4, 1); }, 1},
        {"equal integers", [] { return WithCode(4, 7); }, [] { return WithCode(4, 7); }, 0},
        {"path against path1,path2", [] { return WithPath(u"a"); },
         [] {
             // The expected -1 agrees with the byte order of the two name lists: after "path"
             // comes a comma, 2C, on the left and "1", 31, on the right.
             return Common::MakeParameterError<kTwoPathKind>(9, u"text", {u"a", u"b"}, kSite);
         },
         -1},
        {"path against path,name", [] { return WithPath(u"a"); },
         [] {
             // Both paths are "a", so the extra name has to decide; in the lists "$", 24, meets
             // "n", 6E, which again puts the left one first.
             return Common::MakeParameterError<kPathNameKind>(9, u"text", {u"a", u"b"}, kSite);
         },
         -1},
        {"path,name against path",
         [] {
             // The case above with its sides swapped, so the sign must turn round.
             return Common::MakeParameterError<kPathNameKind>(9, u"text", {u"a", u"b"}, kSite);
         },
         [] { return WithPath(u"a"); }, 1},
        {"the longer UTF-16 value first", [] { return WithPath(u"abc"); },
         [] { return WithPath(u"b"); }, -1},
        {"the shorter UTF-16 value last", [] { return WithPath(u"b"); },
         [] { return WithPath(u"abc"); }, 1},
        {"UTF-16 values of one length differing in their last unit", [] { return WithPath(u"ab"); },
         [] { return WithPath(u"ac"); }, -1},
        {"UTF-16 values as stored bytes, low byte first", [] { return WithPath(u"\u00FF"); },
         [] { return WithPath(u"\u0100"); }, 1},
        {"equal UTF-16 values", [] { return WithPath(u"ab"); }, [] { return WithPath(u"ab"); }, 0},
        {"a UTF-16 value only on the right", [] { return WithPath(nullptr); },
         [] { return WithPath(u"a"); }, -1},
        {"a UTF-16 value only on the left", [] { return WithPath(u""); },
         [] { return WithPath(nullptr); }, 1},
        {"narrow values in byte order", [] { return WithKey("x"); }, [] { return WithKey("y"); },
         -1},
        {"narrow values as unsigned bytes", [] { return WithKey("\xC3\xA4"); },
         [] { return WithKey("z"); }, 1},
        {"a narrow value only on the right", [] { return WithKey(nullptr); },
         [] { return WithKey("x"); }, -1},
        {"lists of different names", [] { return WithKey("x"); }, [] { return WithPath(u"a"); },
         -1},
        {"records without parameters", [] { return Plain(9); }, [] { return Plain(9); }, 0},
        {"$module is never compared", [] { return WithCode(4, 5); },
         [] { return FromOtherModule(4); }, 0},
    };
    for (const Case& c : kCases) {
        const Error left = c.left();
        const Error right = c.right();
        // The result is compared exactly, so CompareErrors must return -1, 0 or 1 and not just a
        // number of the right sign.
        EXPECT_EQ(Por::Util::CompareErrors(left, right), c.order) << c.what;
    }
}

TEST(PorCompareErrorsTest, ParameterComparisonLooksAtTheHeadsAlone) {
    // CompareErrors would give -1 here because code 4 is below code 6. With the codes ignored, the
    // integers 5 and 7 decide, and the greater one comes first.
    EXPECT_EQ(Por::Util::CompareErrorParameters(WithCode(4, 5), WithCode(6, 7)), 1);
    // The causes 1 and 2 differ, but the heads have equal parameters, so the result is 0.
    EXPECT_EQ(Por::Util::CompareErrorParameters(WithCause(WithCode(4, 5), Plain(1)),
                                                WithCause(WithCode(4, 5), Plain(2))),
              0);
    // An error without a head comes before one that has parameters, and two such errors are equal.
    EXPECT_EQ(Por::Util::CompareErrorParameters(Error(), WithCode(4, 5)), -1);
    EXPECT_EQ(Por::Util::CompareErrorParameters(Error(), Error()), 0);
}

TEST(PorCompareErrorsTest, TheCausesAreHeldOnlyForTheComparison) {
    const Error cause = Plain(2);
    const Error left = WithCause(Plain(4), cause);
    const Error right = WithCause(Plain(4), Plain(3));
    // Read after both chains are built, so the count already includes what left holds on the
    // cause. A reference not given back by the comparison would leave it higher, and one released
    // too often would leave it lower.
    const int64_t refs = cause.GetHead()->refs;
    // The heads have equal codes, so the comparison has to go on to the causes; otherwise the
    // count below would prove nothing.
    EXPECT_EQ(Por::Util::CompareErrors(left, right), -1);
    EXPECT_EQ(cause.GetHead()->refs, refs);
}

}  // namespace

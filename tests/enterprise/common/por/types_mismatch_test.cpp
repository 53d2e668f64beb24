// Kind names, the kind mismatch error with its traced record, and who throws it as what.
#include "enterprise/common/por/types_mismatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "enterprise/common/por/module_error.h"
#include "tests/enterprise/common/por/module_error_expect.h"
#include "tests/enterprise/common/por/test_units.h"

namespace {

using por_test::ModuleErrorIs;

TEST(PorValueTypeNameTest, KindsHaveTheirNamesAndOtherIndicesTheirNumbers) {
    // A name's place in this list is its kind index, so the order is part of the test.
    const char16_t* const kNames[] = {u"nil",    u"boolean",  u"byte",   u"sbyte",  u"word",
                                      u"sword",  u"dword",    u"sdword", u"qword",  u"sqword",
                                      u"double", u"blob",     u"guid",   u"string", u"error",
                                      u"array",  u"composite"};
    for (uint32_t index = 0; index < 17; ++index)
        EXPECT_EQ(Por::GetValueTypeName(index), kNames[index]) << index;
    EXPECT_EQ(Por::GetValueTypeName(17), u"17");
    // The largest 32-bit value must come out unsigned and in full.
    EXPECT_EQ(Por::GetValueTypeName(4294967295u), u"4294967295");
}

TEST(PorTypeMismatchTest, ErrorNamesBothKindsAndCarriesTheTraceLevel) {
    // The expected kind comes first and the actual one second: 13 is string and 6 is dword.
    // Swapped, the message would name them the wrong way round.
    const Common::Error error = Por::MakeTypeMismatchError(13, 6);
    EXPECT_TRUE(ModuleErrorIs(
        error, {0xfa000a,
                u"POR: There is a mismatch in object internal structure. Expected object type is "
                u"'string', actual object type is 'dword'.",
                "enterprise/common/por/types_mismatch", "MakeTypeMismatchError", 50}));
    const Common::ErrorInfo* head = error.GetHead();
    EXPECT_EQ(head->next, nullptr);
    EXPECT_EQ(head->ops->GetIntParameter(head, "TraceLevel"), 1u);
    // A parameter the record lacks reads as 0, so a zero alone does not tell a missing value from
    // a stored one; the list of names does.
    EXPECT_EQ(head->ops->GetIntParameter(head, "code"), 0u);
    EXPECT_STREQ(head->ops->GetParameterNames(head), "TraceLevel,$module");
    EXPECT_STREQ(head->ops->GetNarrowParameter(head, "$module"), Common::kModuleName);
    // TraceLevel is an integer, and the text getters give null for it instead of a converted
    // number.
    EXPECT_EQ(head->ops->GetNarrowParameter(head, "TraceLevel"), nullptr);
    EXPECT_EQ(head->ops->GetWideParameter(head, "TraceLevel"), nullptr);

    // Kind 17 has no name, so its number stands in the message.
    EXPECT_EQ(Por::MakeTypeMismatchError(15, 17).GetText(),
              u"POR: There is a mismatch in object internal structure. Expected object type is "
              u"'array', actual object type is '17'.");
}

// The visitors throw a plain Common::Error, which a handler for the library's own error type
// does not catch; RaiseTypeMismatch throws that type.
TEST(PorTypeMismatchTest, VisitorsThrowCommonErrorWhileRaiseThrowsModuleError) {
    const por_test::UnitPtr dword = por_test::Dword(5);
    Por::View::TypeMismatchThrowingVisitor expects_string(Por::View::kStringType);
    bool caught_as_module_error = false;
    // The inner handler comes first, so an error of the library's own type would set the flag; a
    // plain Common::Error passes it and reaches the outer handler.
    try {
        try {
            dword->Accept(expects_string);
            FAIL() << "no throw";
        } catch (const Por::ModuleError&) {
            caught_as_module_error = true;
        }
    } catch (const Common::Error& error) {
        EXPECT_EQ(error.GetCode(), 0xfa000au);
        EXPECT_EQ(error.GetText(), Por::MakeTypeMismatchError(13, 6).GetText());
    }
    EXPECT_FALSE(caught_as_module_error);

    try {
        Por::RaiseTypeMismatch(13, 6);
        FAIL() << "no throw";
    } catch (const Por::ModuleError& error) {
        EXPECT_TRUE(ModuleErrorIs(
            error, {0xfa000a, Por::MakeTypeMismatchError(13, 6).GetText(),
                    "enterprise/common/por/types_mismatch", "MakeTypeMismatchError", 50}));
    }
}

class CountingProcessor : public Por::ItemProcessor<const Por::View::Unit> {
public:
    explicit CountingProcessor(size_t stop_at) : stop_at_(stop_at) {}
    // The count is raised before the comparison and so is first compared as 1: a limit of 0 is
    // never met here, and a limit of 1 stops at the first element.
    bool Process(const Por::View::Unit&) override { return ++count_ == stop_at_; }
    size_t count_ = 0;

private:
    size_t stop_at_;
};

TEST(PorTypeMismatchTest, ForEachArrayElementVisitorOffersElementsOrThrows) {
    const por_test::UnitPtr array =
        por_test::ArrayOf(por_test::Dword(1), por_test::Dword(2), por_test::Dword(3));
    CountingProcessor all(0);
    Por::View::ForEachArrayElementVisitor visit_all(all);
    array->Accept(visit_all);
    EXPECT_EQ(all.count_, 3u);
    // One element counted out of three shows that the processor's stop ends the array's walk
    // through the visitor as well.
    CountingProcessor first(1);
    Por::View::ForEachArrayElementVisitor visit_first(first);
    array->Accept(visit_first);
    EXPECT_EQ(first.count_, 1u);

    for (uint32_t kind = 0; kind <= 17; ++kind) {
        if (kind == Por::View::kArrayType) continue;
        const por_test::UnitPtr unit = por_test::SampleOfKind(kind);
        CountingProcessor none(0);
        Por::View::ForEachArrayElementVisitor visitor(none);
        // Handled apart because the error is raised from a Visit call: without one there is no
        // throw, whereas GetStringValue reports kind 17 as a mismatch.
        if (kind == Por::View::kNoValueType) {
            unit->Accept(visitor);  // a unit that visits nothing gives the visitor nothing to do
            continue;
        }
        try {
            unit->Accept(visitor);
            ADD_FAILURE() << "no throw for kind " << kind;
        } catch (const Common::Error& error) {
            EXPECT_EQ(error.GetText(), Por::MakeTypeMismatchError(15, kind).GetText());
        }
        // The throw has to come before any call to the processor, so a wrong kind leaves no
        // partial work behind.
        EXPECT_EQ(none.count_, 0u);
    }
}

}  // namespace

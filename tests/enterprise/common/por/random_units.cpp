/*
 * Builds random trees by recursion: RandomUnit draws a value through RandomValue and may then
 * append traits, and the children of both come from RandomUnit again with one level less, which
 * ends the recursion at depth 0. Error values are built in the same way by RandomError, which has
 * its own depth for causes. All draws go through Pick or Below and advance the caller's generator,
 * so adding, removing or moving a draw changes what a given seed produces from there on.
 */
#include "tests/enterprise/common/por/random_units.h"

#include "core/common/error_parameters.h"

namespace por_test {

namespace {

const char* const kCodeIntegers[] = {"code"};
constexpr Common::ErrorParameterKind kCodeKind = {nullptr, 0, "code,$module", kCodeIntegers, 1};
constexpr Common::ErrorParameter kPathParameters[] = {{"path", true}};
constexpr Common::ErrorParameterKind kPathKind = {kPathParameters, 1, "path,$module"};
const Common::ErrorSite kSite = COMMON_ERROR_SITE("tests/random_units", "RandomError", 1);

// The list must not be empty, because size() - 1 would wrap round to the largest size_t. Callers
// name T where the literals would give another type, as with uint64_t from 1 and 2.
template <class T>
T Pick(std::mt19937_64& random, std::initializer_list<T> choices) {
    std::uniform_int_distribution<size_t> index(0, choices.size() - 1);
    return choices.begin()[index(random)];
}

// Gives 0 to bound - 1, so the bound must be at least 1.
int Below(std::mt19937_64& random, int bound) {
    return std::uniform_int_distribution<int>(0, bound - 1)(random);
}

// The depth is the number of causes that may still follow. RandomValue passes 1, so its chains
// have one or two records.
Common::Error RandomError(std::mt19937_64& random, int depth) {
    const uint32_t code = Pick(random, {5u, 7u});
    Common::Error error;
    switch (Below(random, 3)) {
        case 0:
            error = Common::Error(code, u"text", kSite);
            break;
        case 1:
            error = Common::MakeParameterError<kCodeKind>(code, u"text", {},
                                                          {Pick<uint64_t>(random, {1, 2})}, kSite);
            break;
        default:
            error = Common::MakeParameterError<kPathKind>(
                code, u"text", {Pick<const char16_t*>(random, {u"a", u"ab", u"b"})}, kSite);
    }
    if (depth > 0 && Below(random, 2) == 0) error.SetCause(RandomError(random, depth - 1));
    return error;
}

UnitPtr RandomValue(std::mt19937_64& random, const RandomTreeOptions& options) {
    const bool deep = options.depth > 0;
    // The number drawn is used directly as a type constant. This counts on the fifteen kinds
    // without children being 0 to 14, with arrays and composites after them, so that a draw below
    // 15 cannot recurse at depth 0.
    uint32_t kind = static_cast<uint32_t>(Below(random, deep ? 17 : 15));
    // Nil takes over the share of errors and becomes twice as likely, 2 in 15 at depth 0; no
    // second draw is needed.
    if (kind == Por::View::kErrorType && !options.errors) kind = Por::View::kNilType;
    RandomTreeOptions below = options;
    below.depth = options.depth - 1;
    switch (kind) {
        case Por::View::kNilType:
            return Nil();
        case Por::View::kBooleanType:
            return Boolean(Below(random, 2) == 1);
        case Por::View::kByteType:
            return Byte(Pick<uint8_t>(random, {0, 1, 255}));
        case Por::View::kSByteType:
            return SByte(Pick<int8_t>(random, {-1, 0, 1}));
        case Por::View::kWordType:
            return Word(Pick<uint16_t>(random, {0, 1, 65535}));
        case Por::View::kSWordType:
            return SWord(Pick<int16_t>(random, {-1, 0, 1}));
        case Por::View::kDwordType:
            return Dword(Pick<uint32_t>(random, {0, 1, 4294967295u}));
        case Por::View::kSDwordType:
            return SDword(Pick<int32_t>(random, {-1, 0, 1}));
        case Por::View::kQwordType:
            return Qword(Pick<uint64_t>(random, {0, 1, ~0ull}));
        case Por::View::kSQwordType:
            return SQword(Pick<int64_t>(random, {-1, 0, 1}));
        case Por::View::kDoubleType:
            // Both zeros are included: they are equal under == but differ in their bits.
            return Double(Pick(random, {-1.0, -0.0, 0.0, 0.5, 2.0}));
        case Por::View::kBlobType:
            // {1} is a prefix of {1, 2}, and FF tells signed from unsigned byte order.
            return Blob(Pick<Por::View::Blob>(random, {{}, {1}, {1, 2}, {2}, {0xFF}}));
        case Por::View::kGuidType:
            return GuidUnit({Pick<uint32_t>(random, {1, 0x80000000u}),
                             0,
                             Pick<uint16_t>(random, {0, 1}),
                             {Pick<uint8_t>(random, {0, 9})}});
        case Por::View::kStringType:
            return String(Pick<std::u16string>(random, {u"", u"a", u"ab", u"b", u"\xE000"}));
        case Por::View::kErrorType:
            return ErrorUnit(RandomError(random, 1));
        case Por::View::kArrayType: {
            std::vector<UnitPtr> elements;
            for (int count = Below(random, 3); count > 0; --count)
                elements.push_back(RandomUnit(random, below));
            return Array(std::move(elements));
        }
        default: {
            std::vector<Field> properties;
            // Going through the names in this order keeps them distinct and sorted, as the header
            // promises. With one_name_list set, no coin is drawn and all three appear; otherwise
            // each has an even chance and the composite may be empty.
            for (const char* name : {"a", "b", "c"}) {
                if (options.one_name_list || Below(random, 2) == 0)
                    properties.push_back({Por::Name(std::string(name)), RandomUnit(random, below)});
            }
            return Composite(std::move(properties));
        }
    }
}

}  // namespace

UnitPtr RandomUnit(std::mt19937_64& random, const RandomTreeOptions& options) {
    UnitPtr unit = RandomValue(random, options);
    // Trait values use up a level just as children do, so units at depth 0 get none.
    if (options.traits && options.depth > 0) {
        RandomTreeOptions below = options;
        below.depth = options.depth - 1;
        // Three units in four get no traits and the rest get one or two. The names are drawn
        // separately, so both may be "A".
        for (int count = Below(random, 4) == 0 ? 1 + Below(random, 2) : 0; count > 0; --count) {
            unit->MutableTraits().Append(MakeTrait(Por::Name(std::string(Pick(random, {"A", "B"}))),
                                                   RandomUnit(random, below)));
        }
    }
    return unit;
}

}  // namespace por_test

/*
 * Reads the text of a string unit by visiting it with a getter, whose mismatch policy either
 * throws or answers the fail-safe value.
 */
#include "enterprise/common/por/string_value.h"

#include "enterprise/common/por/visitors.h"

namespace Por::Util {

namespace {

template <class Policy>
const std::u16string& ReadString(const View::Unit& unit, const Policy& policy) {
    using Getter = Detail::UnitValueGetter<std::u16string, Detail::ComplexValueTag, Policy>;
    Getter getter(policy);
    View::Detail::UnitVisitorAdaptor<Getter> adaptor(&getter);
    unit.Accept(adaptor);
    // Asks the policy even when the visit reached no value. The result refers to the unit's text
    // or to the fail-safe value, not to the getter.
    return getter.GetValue();
}

}  // namespace

const std::u16string& GetStringValue(const View::Unit& unit) {
    return ReadString(unit, TypeMismatchHandlers::Throw());
}

std::u16string GetStringValueOr(const View::Unit& unit, const std::u16string& fail_safe) {
    return ReadString(unit, TypeMismatchHandlers::ReturnFailSafeValue<std::u16string>(fail_safe));
}

}  // namespace Por::Util

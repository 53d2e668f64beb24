// Typed reads of string values, with a policy for a unit of another kind.
#pragma once

#include <cstdint>
#include <string>

#include "enterprise/common/por/types_mismatch.h"
#include "enterprise/common/por/view.h"

namespace Por::Util {

namespace TypeMismatchHandlers {

// Throws the kind mismatch as Por::ModuleError.
class Throw {
public:
    template <class T>
    [[noreturn]] const T& OnMismatch(uint32_t expected, uint32_t actual) const {
        RaiseTypeMismatch(expected, actual);
    }
};

// Answers the caller's fail-safe value.
template <class T>
class ReturnFailSafeValue {
public:
    explicit ReturnFailSafeValue(const T& fail_safe) noexcept : fail_safe_(fail_safe) {}
    template <class U>
    const T& OnMismatch(uint32_t, uint32_t) const noexcept {
        return fail_safe_;
    }

private:
    const T& fail_safe_;
};

}  // namespace TypeMismatchHandlers

namespace Detail {

struct ComplexValueTag {};

// Reads the payload of a value of class ComplexValue<T>; another kind (or none) goes to the
// mismatch policy.
template <class T, class Tag, class Policy>
class UnitValueGetter;

template <class T, class Policy>
class UnitValueGetter<T, ComplexValueTag, Policy> {
public:
    explicit UnitValueGetter(const Policy& policy) noexcept : policy_(policy) {}

    void Handle(const View::ComplexValue<T>& value) { value_ = &value.GetValue(); }
    template <class V>
    void Handle(const V&) {
        value_ = &policy_.template OnMismatch<T>(kExpected, View::kValueTypeIndex<V>);
    }

    // The payload read by the visit, or the policy's answer when the unit visited nothing.
    const T& GetValue() const {
        return value_ ? *value_ : policy_.template OnMismatch<T>(kExpected, View::kNoValueType);
    }

private:
    static constexpr uint32_t kExpected = View::kValueTypeIndex<View::ComplexValue<T>>;

    const Policy& policy_;
    const T* value_ = nullptr;
};

}  // namespace Detail

// The text of a string unit; any other kind throws Por::ModuleError 0xfa000a (expected
// string).
const std::u16string& GetStringValue(const View::Unit& unit);

// The text of a string unit, or a copy of `fail_safe` for any other kind.
std::u16string GetStringValueOr(const View::Unit& unit, const std::u16string& fail_safe);

}  // namespace Por::Util

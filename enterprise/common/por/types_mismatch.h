// Kind names and the kind mismatch: the error of every typed read that meets a unit of another
// kind than it expects, and the visitors that raise it.
#pragma once

#include <cstdint>
#include <string>

#include "core/common/error.h"
#include "enterprise/common/por/visitors.h"

namespace Por {

// "nil" ... "composite" for 0 to 16; the decimal number for any other index.
std::u16string GetValueTypeName(uint32_t index);

// Code 0xfa000a with both kind names in its text, of the traced record kind; returned, not
// thrown.
Common::Error MakeTypeMismatchError(uint32_t expected, uint32_t actual);

// Throws MakeTypeMismatchError(expected, actual) as Por::ModuleError.
[[noreturn]] void RaiseTypeMismatch(uint32_t expected, uint32_t actual);

namespace Util {

// The handler that throws the mismatch of its expected kind and the visited kind as a plain
// Common::Error.
class TypeMismatchThrowingVisitor {
public:
    explicit TypeMismatchThrowingVisitor(uint32_t expected) noexcept : expected_(expected) {}

    template <class V>
    [[noreturn]] void Handle(const V&) const {
        throw MakeTypeMismatchError(expected_, View::kValueTypeIndex<V>);
    }

private:
    uint32_t expected_;
};

}  // namespace Util

namespace View {

// Every visit throws the mismatch; derived visitors override the kind they expect.
class TypeMismatchThrowingVisitor
    : public Detail::UnitVisitorAdaptor<Util::TypeMismatchThrowingVisitor> {
public:
    explicit TypeMismatchThrowingVisitor(uint32_t expected) noexcept
        : UnitVisitorAdaptor(&handler_), handler_(expected) {}

private:
    Util::TypeMismatchThrowingVisitor handler_;
};

class ArrayVisitor : public TypeMismatchThrowingVisitor {
protected:
    ArrayVisitor() noexcept : TypeMismatchThrowingVisitor(kArrayType) {}
};

// Hands an array's elements to the processor; any other kind throws the mismatch.
class ForEachArrayElementVisitor : public ArrayVisitor {
public:
    explicit ForEachArrayElementVisitor(ItemProcessor<const Unit>& processor) noexcept
        : processor_(processor) {}

    using ArrayVisitor::Visit;
    void Visit(const ArrayValue& array) override { array.ForEach(processor_); }

private:
    ItemProcessor<const Unit>& processor_;
};

}  // namespace View

}  // namespace Por

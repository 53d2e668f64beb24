// The read interfaces of the object model: units, their values of seventeen kinds, traits and
// properties, and the reader that a unit hands its value to.
//
// A unit holds one value and a collection of named traits whose values are units again; a
// composite value holds named properties, an array value an ordered list of units. Every
// algorithm of the library reads units through these interfaces only; concrete units come from
// the library's users. References handed out stay valid while the unit lives unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/common/error.h"
#include "core/common/guid.h"
#include "core/common/noncopyable.h"
#include "enterprise/common/por/item_processor.h"
#include "enterprise/common/por/name.h"

namespace Por::View {

class Unit;
class Trait;
class Property;

class NilValue {
public:
    virtual ~NilValue() = default;
};

template <class T>
class ScalarValue {
public:
    virtual ~ScalarValue() = default;
    virtual T GetValue() const = 0;
};

template <class T>
class ComplexValue {
public:
    virtual ~ComplexValue() = default;
    virtual const T& GetValue() const = 0;
};

class ArrayValue {
public:
    virtual ~ArrayValue() = default;
    virtual uint64_t GetSize() const = 0;
    // Offers the element at `index`; an index at or past the end offers nothing.
    virtual void ProcessElement(uint64_t index, ItemProcessor<const Unit>& processor) const = 0;
    virtual void ForEach(ItemProcessor<const Unit>& processor) const = 0;
};

class CompositeValue {
public:
    virtual ~CompositeValue() = default;
    virtual void ForEach(ItemProcessor<const Property>& processor) const = 0;
    // Offers the property called `name` and returns true, or returns false when there is none.
    virtual bool ProcessProperty(const Name& name,
                                 ItemProcessor<const Property>& processor) const = 0;
};

using Blob = std::vector<unsigned char>;
using Guid = Common::GuidTemplate<Common::LittleEndian>;

// The value class of each kind, in kind order.
using BooleanValue = ScalarValue<bool>;
using ByteValue = ScalarValue<uint8_t>;
using SByteValue = ScalarValue<int8_t>;
using WordValue = ScalarValue<uint16_t>;
using SWordValue = ScalarValue<int16_t>;
using DwordValue = ScalarValue<uint32_t>;
using SDwordValue = ScalarValue<int32_t>;
using QwordValue = ScalarValue<uint64_t>;
using SQwordValue = ScalarValue<int64_t>;
using DoubleValue = ScalarValue<double>;
using BlobValue = ComplexValue<Blob>;
using GuidValue = ComplexValue<Guid>;
using StringValue = ComplexValue<std::u16string>;
using ErrorValue = ComplexValue<Common::Error>;

// Kind indices: the position of the kind's Visit in UnitReader. kNoValueType is the index of a
// unit whose Accept visits nothing.
constexpr uint32_t kNilType = 0;
constexpr uint32_t kBooleanType = 1;
constexpr uint32_t kByteType = 2;
constexpr uint32_t kSByteType = 3;
constexpr uint32_t kWordType = 4;
constexpr uint32_t kSWordType = 5;
constexpr uint32_t kDwordType = 6;
constexpr uint32_t kSDwordType = 7;
constexpr uint32_t kQwordType = 8;
constexpr uint32_t kSQwordType = 9;
constexpr uint32_t kDoubleType = 10;
constexpr uint32_t kBlobType = 11;
constexpr uint32_t kGuidType = 12;
constexpr uint32_t kStringType = 13;
constexpr uint32_t kErrorType = 14;
constexpr uint32_t kArrayType = 15;
constexpr uint32_t kCompositeType = 16;
constexpr uint32_t kNoValueType = 17;

// The kind index of a value class, known without a visit.
template <class V>
constexpr uint32_t kValueTypeIndex = kNoValueType;
template <>
inline constexpr uint32_t kValueTypeIndex<NilValue> = kNilType;
template <>
inline constexpr uint32_t kValueTypeIndex<BooleanValue> = kBooleanType;
template <>
inline constexpr uint32_t kValueTypeIndex<ByteValue> = kByteType;
template <>
inline constexpr uint32_t kValueTypeIndex<SByteValue> = kSByteType;
template <>
inline constexpr uint32_t kValueTypeIndex<WordValue> = kWordType;
template <>
inline constexpr uint32_t kValueTypeIndex<SWordValue> = kSWordType;
template <>
inline constexpr uint32_t kValueTypeIndex<DwordValue> = kDwordType;
template <>
inline constexpr uint32_t kValueTypeIndex<SDwordValue> = kSDwordType;
template <>
inline constexpr uint32_t kValueTypeIndex<QwordValue> = kQwordType;
template <>
inline constexpr uint32_t kValueTypeIndex<SQwordValue> = kSQwordType;
template <>
inline constexpr uint32_t kValueTypeIndex<DoubleValue> = kDoubleType;
template <>
inline constexpr uint32_t kValueTypeIndex<BlobValue> = kBlobType;
template <>
inline constexpr uint32_t kValueTypeIndex<GuidValue> = kGuidType;
template <>
inline constexpr uint32_t kValueTypeIndex<StringValue> = kStringType;
template <>
inline constexpr uint32_t kValueTypeIndex<ErrorValue> = kErrorType;
template <>
inline constexpr uint32_t kValueTypeIndex<ArrayValue> = kArrayType;
template <>
inline constexpr uint32_t kValueTypeIndex<CompositeValue> = kCompositeType;

// One Visit per kind, in kind order; a unit calls exactly the one of its kind.
class UnitReader : private Common::NonCopyable {
public:
    virtual ~UnitReader() = default;
    virtual void Visit(const NilValue& value) = 0;
    virtual void Visit(const BooleanValue& value) = 0;
    virtual void Visit(const ByteValue& value) = 0;
    virtual void Visit(const SByteValue& value) = 0;
    virtual void Visit(const WordValue& value) = 0;
    virtual void Visit(const SWordValue& value) = 0;
    virtual void Visit(const DwordValue& value) = 0;
    virtual void Visit(const SDwordValue& value) = 0;
    virtual void Visit(const QwordValue& value) = 0;
    virtual void Visit(const SQwordValue& value) = 0;
    virtual void Visit(const DoubleValue& value) = 0;
    virtual void Visit(const BlobValue& value) = 0;
    virtual void Visit(const GuidValue& value) = 0;
    virtual void Visit(const StringValue& value) = 0;
    virtual void Visit(const ErrorValue& value) = 0;
    virtual void Visit(const ArrayValue& value) = 0;
    virtual void Visit(const CompositeValue& value) = 0;
};

// A collection of traits; several traits may share a name.
class Traits : private Common::NonCopyable {
public:
    virtual ~Traits() = default;
    // Every trait, in the collection's order, until the processor stops.
    virtual void ForEach(ItemProcessor<const Trait>& processor) const = 0;
    // The traits called `name`, in the collection's order, until the processor stops.
    virtual void ForEach(const Name& name, ItemProcessor<const Trait>& processor) const = 0;
};

class Unit {
public:
    virtual ~Unit() = default;
    // Calls the reader's Visit of the unit's kind with the unit's value.
    virtual void Accept(UnitReader& reader) const = 0;
    virtual const Traits& GetTraits() const = 0;
};

class Trait {
public:
    virtual ~Trait() = default;
    virtual const Name& GetName() const = 0;
    virtual const Unit& GetValue() const = 0;
};

class Property {
public:
    virtual ~Property() = default;
    virtual const Name& GetName() const = 0;
    virtual const Unit& GetValue() const = 0;
};

}  // namespace Por::View

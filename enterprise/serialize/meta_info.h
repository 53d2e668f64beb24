// The meta-information types of the serialization layer: traits that describe a serializable
// type or field, name constants and name descriptors.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/common/noncopyable.h"

namespace Serialization {

struct MetaInfoTrait {
    const char* name;        // "Is", "Obscured"
    const char* value_kind;  // "StringValue" or "NilValue"
    const char* value;       // "" with "NilValue"
};

using TraitList = std::shared_ptr<std::vector<MetaInfoTrait>>;

struct CStringLess {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Field name to the traits of that field.
using FieldTraitMap = std::map<const char*, TraitList, CStringLess>;

// A name in UTF-8, made from its ASCII text through UTF-16.
struct NameConstant : private Common::NonCopyable {
    explicit NameConstant(const char* text);
    std::string utf8;
    const char* name;  // utf8's characters
    uint64_t reserved = 0;
};

// A type or member name; the other fields stay zero or empty.
struct NameDescriptor {
    explicit NameDescriptor(const char* text) : name(text) {}
    std::string name;
    uint64_t id = 0;
    std::shared_ptr<void> type;
    std::shared_ptr<void> factory;
    uint8_t flags = 0;
    uint32_t version = 0;
    uint64_t reserved = 0;
};

// A trait list holding the one trait "Is" with the type's qualified name.
TraitList MakeTypeTraits(const char* qualified_name);
// One trait list per name, in order.
std::vector<TraitList> MakeTypeTraitLists(std::initializer_list<const char*> qualified_names);
// Each field with a trait list holding the one trait "Obscured" without a value.
FieldTraitMap MakeObscuredFieldTraits(std::initializer_list<const char*> fields);

}  // namespace Serialization

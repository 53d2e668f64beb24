/*
 * Builds the trait lists and name constants that the declaration headers define as static objects.
 * Names given to the trait functions are kept as pointers and not copied, so they must outlive the
 * lists and maps, as string literals do.
 */
#include "enterprise/serialize/meta_info.h"

#include "enterprise/common/strings/ascii.h"
#include "enterprise/common/strings/utf8.h"

namespace Serialization {

// The pointer refers into the string member, so utf8 must stay declared before name.
NameConstant::NameConstant(const char* text)
    : utf8(Common::MakeUtf8String(Common::CopyAsciiToWide(text).get())), name(utf8.c_str()) {}

TraitList MakeTypeTraits(const char* qualified_name) {
    TraitList traits = std::make_shared<std::vector<MetaInfoTrait>>();
    traits->push_back({"Is", "StringValue", qualified_name});
    return traits;
}

std::vector<TraitList> MakeTypeTraitLists(std::initializer_list<const char*> qualified_names) {
    std::vector<TraitList> lists;
    lists.reserve(qualified_names.size());
    for (const char* name : qualified_names) lists.push_back(MakeTypeTraits(name));
    return lists;
}

FieldTraitMap MakeObscuredFieldTraits(std::initializer_list<const char*> fields) {
    FieldTraitMap map;
    for (const char* field : fields) {
        TraitList traits = std::make_shared<std::vector<MetaInfoTrait>>();
        traits->push_back({"Obscured", "NilValue", ""});
        // Keys compare by their characters; a repeated field keeps its first entry.
        map.emplace(field, std::move(traits));
    }
    return map;
}

}  // namespace Serialization

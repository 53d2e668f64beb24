// Test seam: the tables that the library builds before main, for a program that links the
// library without naming any of its symbols. Such a program finds PorDetailStartupTables with
// dlsym and reads the tables through these types alone.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "core/common/static_mutex.h"
#include "enterprise/common/por/traits.h"
#include "enterprise/serialize/meta_info.h"

namespace Por::detail {

// A match operation: (source, operand).
using PatternMatcher = bool (*)(const View::Unit& source, const View::Unit& operand);
// Ordered by the names' texts.
using PatternMap = std::map<Name, PatternMatcher>;

const PatternMap& GetPatternMap();

constexpr size_t kChannelNameCount = 6;
constexpr size_t kNodeNameCount = 19;
constexpr size_t kOperatorTextCount = 2;
constexpr size_t kObjectRecordCount = 2;

struct StartupTables {
    const PatternMap* patterns;
    Construction::Traits* global_traits;
    const std::u16string* registry_name;
    const Name* const* channel_names;                            // kChannelNameCount
    const std::string* const* node_names;                        // kNodeNameCount
    const std::u16string* const* operator_texts;                 // kOperatorTextCount
    const Serialization::NameDescriptor* const* object_records;  // kObjectRecordCount
    const std::shared_ptr<void>* empty_reference;
    Common::StaticMutex* mutex;
};

}  // namespace Por::detail

extern "C" Por::detail::StartupTables PorDetailStartupTables();

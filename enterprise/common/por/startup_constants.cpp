// The constants of the library's shared headers, built before main and destroyed at exit, and
// the test seam over them and the library's other start-up tables.
#include <iterator>

#include "enterprise/common/por/channel_names.h"
#include "enterprise/common/por/operator_texts.h"
#include "enterprise/common/por/registry_name.h"
#include "enterprise/common/por/serialization_node_names.h"
#include "enterprise/common/por/startup_tables_detail.h"
#include "enterprise/common/por/traits_holder.h"
#include "enterprise/serialize/meta_info_descriptors.h"

namespace Por {
namespace {

Common::StaticMutex g_startup_mutex;

static_assert(std::size(kChannelNames) == detail::kChannelNameCount);
static_assert(std::size(kNodeNames) == detail::kNodeNameCount);
static_assert(std::size(kOperatorTexts) == detail::kOperatorTextCount);
static_assert(std::size(Serialization::kObjectDescriptors) == detail::kObjectRecordCount);

}  // namespace
}  // namespace Por

extern "C" Por::detail::StartupTables PorDetailStartupTables() {
    return {&Por::detail::GetPatternMap(),
            &Por::g_traits_holder,
            &Por::kRegistryName,
            Por::kChannelNames,
            Por::kNodeNames,
            Por::kOperatorTexts,
            Serialization::kObjectDescriptors,
            &Serialization::kNoObject,
            &Por::g_startup_mutex};
}

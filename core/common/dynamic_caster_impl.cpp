/*
 * Compares names by content, not by address, because the map's keys are std::string copies.
 */
#include "core/common/dynamic_caster_impl.h"

namespace Common {

void* DynamicCasterImpl::LookupComponentInterface(const char* name) {
    if (name == nullptr) return nullptr;
    const auto found = interfaces_.find(name);
    return found == interfaces_.end() ? nullptr : found->second;
}

}  // namespace Common

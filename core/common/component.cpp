/*
 * Sends interface lookups down to the map in the DynamicCasterImpl part. The bases are virtual, so
 * a SimpleComponentBase holds that map once, whichever class is asked.
 */
#include "core/common/component.h"

#include <utility>

namespace ComponentManagement {

void* Component::LookupComponentInterface(const char* name) {
    return DynamicCasterImpl::LookupComponentInterface(name);
}

}  // namespace ComponentManagement

namespace Core {

SimpleComponentBase::SimpleComponentBase(uint32_t id, std::string name, uint64_t version)
    : id_(id), name_(std::move(name)), version_(version) {}

void* SimpleComponentBase::LookupComponentInterface(const char* name) {
    return Component::LookupComponentInterface(name);
}

}  // namespace Core

#include "core/common/component.h"

namespace ComponentManagement {

void* Component::LookupComponentInterface(const char* name) {
    return DynamicCasterImpl::LookupComponentInterface(name);
}

}  // namespace ComponentManagement

namespace Core {

void* SimpleComponentBase::LookupComponentInterface(const char* name) {
    return Component::LookupComponentInterface(name);
}

}  // namespace Core

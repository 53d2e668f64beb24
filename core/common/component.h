// The bases of the component framework's components. Each answers interface lookups in its
// own slot from the map of its Common::DynamicCasterImpl part.
#pragma once

#include "core/common/dynamic_caster_impl.h"

namespace ComponentManagement {

class Component : public virtual Common::DynamicCasterImpl {
public:
    void* LookupComponentInterface(const char* name) override;
};

}  // namespace ComponentManagement

namespace Core {

class SimpleComponentBase : public virtual ComponentManagement::Component {
public:
    void* LookupComponentInterface(const char* name) override;
};

}  // namespace Core

// The bases of the component framework's components. Each answers interface lookups in its
// own slot from the map of its Common::DynamicCasterImpl part, and tells its identity.
#pragma once

#include <cstdint>
#include <string>

#include "core/common/dynamic_caster_impl.h"

namespace ComponentManagement {

class Component : public virtual Common::DynamicCasterImpl {
public:
    void* LookupComponentInterface(const char* name) override;
    virtual uint32_t GetId() const = 0;
    virtual const std::string& GetName() const = 0;
    virtual uint64_t GetVersion() const = 0;
};

}  // namespace ComponentManagement

namespace Core {

// A component whose identity is fixed when it is made.
class SimpleComponentBase : public virtual ComponentManagement::Component {
public:
    SimpleComponentBase(uint32_t id, std::string name, uint64_t version);
    void* LookupComponentInterface(const char* name) override;
    uint32_t GetId() const override { return id_; }
    const std::string& GetName() const override { return name_; }
    uint64_t GetVersion() const override { return version_; }

private:
    uint32_t id_;
    std::string name_;
    uint64_t version_;
};

}  // namespace Core

// Common::DynamicCasterImpl: a DynamicCaster answering from a map that the object fills when
// it is constructed.
#pragma once

#include <map>
#include <string>
#include <typeinfo>

#include "core/common/dynamic_caster.h"

namespace Common {

class DynamicCasterImpl : public virtual DynamicCaster {
public:
    void* LookupComponentInterface(const char* name) override;

protected:
    // Stores `self` seen as Interface under the mangled name of Interface*.
    template <class Interface>
    void AddComponentInterface(Interface* self) {
        interfaces_[typeid(Interface*).name()] = self;
    }

private:
    std::map<std::string, void*> interfaces_;
};

}  // namespace Common

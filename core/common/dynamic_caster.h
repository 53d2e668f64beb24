// Common::DynamicCaster: an object that hands out its interfaces by name, the name being the
// mangled name of the interface's pointer type (typeid(Interface*).name()).
#pragma once

namespace Common {

class DynamicCaster {
public:
    virtual ~DynamicCaster() = default;
    // The object seen as the named interface, or null when it has none of that name (or the
    // name is null).
    virtual void* LookupComponentInterface(const char* name) = 0;
};

}  // namespace Common

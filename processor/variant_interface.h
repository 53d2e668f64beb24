// The object side of TInterface values: the type object that a variant holds beside the object,
// and the value provider through which the object's value is read.
#pragma once

#include <cstdint>

namespace Processor {

class Variant;

// The interface identifier of a value provider.
constexpr uint32_t kValueProviderInterfaceId = 0x28c08c89;

class ValueProvider {
public:
    // Fills `value` with the object's value of tag `tag`.
    virtual void GetVariantValue(int32_t tag, Variant& value) = 0;
    // Gives back the reference that the interface query handed out.
    virtual void Release() = 0;

protected:
    ~ValueProvider() = default;
};

// The interface identifier of a property holder.
constexpr uint32_t kPropertyHolderInterfaceId = 0x28c08c8a;

// An object's named properties, as the message format's simple rendering reads its "Name".
class PropertyHolder {
public:
    // The provider of property `name`'s value with a reference for the caller, or null when the
    // object has no such property.
    virtual ValueProvider* FindProperty(const char* name) = 0;
    // What the object is, in a few words (narrow text that lives as long as the object).
    virtual const char* GetDescription() = 0;
    // Gives back the reference that the interface query handed out.
    virtual void Release() = 0;

protected:
    ~PropertyHolder() = default;
};

// Reaches the other interfaces of an object.
class InterfaceAccess {
public:
    // The object's interface `id` with a reference for the caller, or null.
    virtual void* QueryInterface(uint32_t id) = 0;

protected:
    ~InterfaceAccess() = default;
};

class InterfaceType {
public:
    // The interface identifier of the objects of this type; for kValueProviderInterfaceId the
    // object is a ValueProvider itself.
    virtual uint32_t GetTypeId() const = 0;
    // Null when the object offers no other interfaces.
    virtual InterfaceAccess* GetInterfaceAccess(void* object) const = 0;
    virtual void AddObjectRef(void* object) const = 0;
    virtual void ReleaseObject(void* object) const = 0;

protected:
    ~InterfaceType() = default;
};

}  // namespace Processor

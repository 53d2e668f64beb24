/*
 * Checks how a component hands out its interfaces by type name. The sample component registers two
 * of its bases in its constructor, and a lookup by the mangled name of the pointer type answers
 * the address of that base inside the object, or null for a name that was not registered.
 */
#include "core/common/component.h"

#include <gtest/gtest.h>

namespace Sample {

class Factory {
public:
    virtual ~Factory() = default;
    virtual int Make() = 0;
};

class Unused {
public:
    virtual ~Unused() = default;
};

}  // namespace Sample

namespace {

// Shaped like a transport component: a simple component that also implements a factory.
class SampleComponent : public Core::SimpleComponentBase, public Sample::Factory {
public:
    SampleComponent() : SimpleComponentBase(583, "Sample factory", 1) {
        // The template argument decides the name under which the interface is found.
        AddComponentInterface<Sample::Factory>(this);
        AddComponentInterface<ComponentManagement::Component>(this);
    }
    int Make() override { return 42; }
};

TEST(LookupComponentInterfaceTest, FindsInterfacesByTheirMangledPointerTypeName) {
    SampleComponent component;
    Common::DynamicCaster& caster = component;

    void* factory = caster.LookupComponentInterface("PN6Sample7FactoryE");
    // The literal follows the Itanium C++ ABI, so this check tells a different type naming apart
    // from a failed lookup.
    ASSERT_EQ(typeid(Sample::Factory*).name(), std::string("PN6Sample7FactoryE"));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory, static_cast<Sample::Factory*>(&component));
    EXPECT_NE(factory, static_cast<void*>(&component));  // a base at another address
    // The void pointer already holds the address of the Factory base, so it has to be cast
    // straight to that type and not to SampleComponent.
    EXPECT_EQ(static_cast<Sample::Factory*>(factory)->Make(), 42);

    EXPECT_EQ(caster.LookupComponentInterface("PN19ComponentManagement9ComponentE"),
              static_cast<ComponentManagement::Component*>(&component));
}

TEST(LookupComponentInterfaceTest, ComponentTellsItsIdentity) {
    SampleComponent component;
    const ComponentManagement::Component& base = component;
    EXPECT_EQ(base.GetId(), 583u);
    EXPECT_EQ(base.GetName(), "Sample factory");
    EXPECT_EQ(base.GetVersion(), 1u);
}

TEST(LookupComponentInterfaceTest, UnknownAndNullNamesGiveNull) {
    SampleComponent component;
    Common::DynamicCaster& caster = component;
    EXPECT_EQ(caster.LookupComponentInterface(nullptr), nullptr);
    EXPECT_EQ(caster.LookupComponentInterface(typeid(Sample::Unused*).name()), nullptr);
    EXPECT_EQ(caster.LookupComponentInterface(""), nullptr);
    // A name is matched whole, not by prefix.
    EXPECT_EQ(caster.LookupComponentInterface("PN19ComponentManagement9Component"), nullptr);
}

}  // namespace

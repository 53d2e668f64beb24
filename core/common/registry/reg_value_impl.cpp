/*
 * Presents one open registry node as a typed value. A read or write opens the node's properties
 * for the length of the call and converts between a RegistryValue and the pair stored there, the
 * type attribute and the text. The object caches nothing, so each read goes back to the node.
 */
#include "core/common/registry/locked_props.h"
#include "core/common/registry/reg_key_impl.h"
#include "core/common/registry/registry_document.h"
#include "core/common/registry/registry_errors.h"
#include "core/common/safe_assert.h"
#include "core/xml/xml_value.h"

namespace Common::Registry {

namespace {

constexpr char kSource[] = "core/common/registry/reg_value_impl";

// The name is widened once, on the first call, because the properties take UTF-16 attribute names;
// later calls share the same string.
const std::u16string& TypeAttribute() {
    static const std::u16string name = [] {
        std::u16string wide;
        WidenString(kRegistryTypeAttribute, wide);
        return wide;
    }();
    return name;
}

class RegValueImpl : public RegValue {
public:
    explicit RegValueImpl(std::shared_ptr<Node> node) : node_(std::move(node)) {}

    Error GetValue(RegistryValue& value) override {
        const std::unique_ptr<LockedProps> props = OpenLockedProps(node_);
        if (props == nullptr)
            return MakeRegistryError(kRegistryErrorReadValue,
                                     COMMON_ERROR_SITE(kSource, "GetValue", 24));
        return Deserialize(props->GetProps().GetAttribute(TypeAttribute()),
                           props->GetProps().GetText(), value);
    }

    Error SetValue(const RegistryValue& value) override {
        const std::unique_ptr<LockedProps> props = OpenLockedProps(node_);
        if (props == nullptr)
            return MakeRegistryError(kRegistryErrorReadValue,
                                     COMMON_ERROR_SITE(kSource, "SetValue", 33));
        // GetValue interprets the text by the stored type, so both parts are replaced while the
        // same props object is held.
        const auto [type, text] = Serialize(value);
        props->GetProps().SetAttribute(TypeAttribute(), type);
        props->GetProps().SetText(text);
        return Error();
    }

    Error GetName(std::u16string& name) override {
        name = node_->GetName();
        return Error();
    }

private:
    const std::shared_ptr<Node> node_;
};

}  // namespace

std::unique_ptr<RegValue> MakeRegValue(std::shared_ptr<Node> node) {
    // Refused here because GetName dereferences the node without a check of its own.
    if (node == nullptr) {
        SafeAssert("NodePtr", kSource, 53);
        return nullptr;
    }
    return std::make_unique<RegValueImpl>(std::move(node));
}

void InitializeNewValue(ItemProps& props) {
    // Taking the type from a default RegistryValue makes a new value readable before its first
    // SetValue.
    props.SetAttribute(TypeAttribute(), Serialize(RegistryValue()).first);
    props.SetText(std::u16string());
}

}  // namespace Common::Registry

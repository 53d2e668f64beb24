#include "core/common/registry/registry_merge.h"

#include "core/common/registry/registry_document.h"
#include "core/common/safe_assert.h"

namespace Common::Registry {

namespace {

constexpr char kSource[] = "core/common/registry/registry_merge";

void Collect(MergeMap& items, const XmlTag* element, const XmlTag* MergeItem::*slot, bool is_key) {
    if (element == nullptr) return;
    const char* const kind = is_key ? kRegistryKeyElement : kRegistryValueElement;
    for (const XmlTag* child : element->Children) {
        if (child->Name != kind) continue;
        const auto name = child->Attributes.find(kRegistryNameAttribute);
        if (name == child->Attributes.end()) continue;
        MergeItem& item = items[name->second];
        item.*slot = child;
        item.IsKey = is_key;
    }
}

std::u16string FirstText(const XmlTag& element) {
    return element.Text.empty() ? std::u16string() : element.Text.front();
}

}  // namespace

void CollectMergeItems(MergeMap& items, const XmlTag* original, const XmlTag* current,
                       const XmlTag* on_disk, bool is_key) {
    Collect(items, original, &MergeItem::OriginalData, is_key);
    Collect(items, current, &MergeItem::NewData, is_key);
    Collect(items, on_disk, &MergeItem::OnDiskData, is_key);
}

const XmlTag* PickMergedItem(const MergeItem& item) {
    if (item.OriginalData == nullptr) {
        if (item.NewData != nullptr) return item.NewData;
        if (item.OnDiskData == nullptr)
            SafeAssert("item.OriginalData != 0 || item.NewData != 0 || item.OnDiskData != 0",
                       kSource, 52);
        return item.OnDiskData;
    }
    if (item.NewData == nullptr || item.OnDiskData == nullptr) return nullptr;
    return item.NewData;
}

void MergeRegistryTrees(const XmlTag* original, const XmlTag* current, const XmlTag* on_disk,
                        XmlTag& result) {
    MergeMap values;
    CollectMergeItems(values, original, current, on_disk, false);
    for (const auto& [name, item] : values) {
        const XmlTag* const kept = PickMergedItem(item);
        if (kept == nullptr) continue;
        XmlTag* const value = AppendValueElement(result, name);
        value->SetAttribute(kRegistryTypeAttribute,
                            kept->GetAttribute(kRegistryTypeAttribute, std::u16string()));
        value->Text.front() = FirstText(*kept);
    }
    MergeMap keys;
    CollectMergeItems(keys, original, current, on_disk, true);
    for (const auto& [name, item] : keys) {
        if (PickMergedItem(item) == nullptr) continue;
        MergeRegistryTrees(item.OriginalData, item.NewData, item.OnDiskData,
                           *AppendKeyElement(result, name));
    }
}

}  // namespace Common::Registry

#include "core/common/registry/registry_merge.h"

#include <algorithm>
#include <string>

#include "core/common/registry/entry_names.h"
#include "core/common/registry/registry_document.h"
#include "core/common/safe_assert.h"

namespace Common::Registry {

namespace {

constexpr char kSource[] = "core/common/registry/registry_merge";

const std::string& NameAttribute() {
    static const std::string name = kRegistryNameAttribute;
    return name;
}

const std::string& TypeAttribute() {
    static const std::string type = kRegistryTypeAttribute;
    return type;
}

const std::string& ElementKind(bool is_key) {
    static const std::string key = kRegistryKeyElement;
    static const std::string value = kRegistryValueElement;
    return is_key ? key : value;
}

struct Entry {
    std::u16string_view name;
    int document;  // 0 loaded, 1 in memory, 2 on disk
    XmlTag* element;
    uint64_t prefix;  // of the compared name, once the entries need sorting
};

// Whether `a` comes before `b` by compared names; the prefixes mostly tell at once.
bool Before(const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix && a.prefix != kNoNamePrefix && b.prefix != kNoNamePrefix)
        return a.prefix < b.prefix;
    return CompareNames(a.name, b.name) < 0;
}

void Collect(std::vector<Entry>& entries, const XmlTag* element, int document, bool is_key) {
    if (element == nullptr) return;
    const std::string& kind = ElementKind(is_key);
    for (XmlTag* child : element->Children) {
        if (child == nullptr || child->Name != kind) continue;
        const auto name = child->Attributes.find(NameAttribute());
        if (name != child->Attributes.end())
            entries.push_back({name->second, document, child, kNoNamePrefix});
    }
}

// Keeps of an element only the attributes named `keep` (null: none) besides its name.
void KeepAttributes(XmlTag& element, const std::string* keep) {
    for (auto it = element.Attributes.begin(); it != element.Attributes.end();)
        it = it->first == NameAttribute() || (keep != nullptr && it->first == *keep)
                 ? std::next(it)
                 : element.Attributes.erase(it);
}

// A value element as the registry writes it: its name, its type and its first text piece.
void StripValue(XmlTag& value) {
    // As the registry made it, mostly.
    if (value.Children.empty() && value.Text.size() == 1 && value.Attributes.size() == 2 &&
        value.Attributes.begin()->first == NameAttribute() &&
        value.Attributes.rbegin()->first == TypeAttribute())
        return;
    for (XmlTag* child : value.Children) DeleteXmlTag(child);
    value.Children.clear();
    value.Text.resize(1);
    KeepAttributes(value, &TypeAttribute());
    value.Attributes.try_emplace(TypeAttribute());
}

// Moves a value element, stripped, to the end of `result`.
void Adopt(XmlTag& result, XmlTag& value) {
    StripValue(value);
    value.Parent = &result;
    result.Children.push_back(&value);
    result.Text.emplace_back();
}

// An entry that the merge keeps, named as the element kept spells it.
struct Kept {
    std::u16string_view name;
    XmlTag* element;
    const MergeItem* item;
};

// The entries kept of one level, in the order of their names' code units, as a file lists them.
std::vector<Kept> KeptInFileOrder(const MergeItems& items) {
    std::vector<Kept> kept;
    kept.reserve(items.size());
    for (const auto& entry : items)
        if (XmlTag* element = PickMergedItem(entry.second))
            kept.push_back(
                {element->Attributes.find(NameAttribute())->second, element, &entry.second});
    const auto by_units = [](const Kept& a, const Kept& b) { return a.name < b.name; };
    if (!std::is_sorted(kept.begin(), kept.end(), by_units))
        std::sort(kept.begin(), kept.end(), by_units);
    return kept;
}

// Takes the children that moved to `result` out of their former parent.
void Release(XmlTag* parent, const XmlTag& result) {
    if (parent == nullptr) return;
    for (XmlTag*& child : parent->Children)
        if (child != nullptr && child->Parent == &result) child = nullptr;
}

}  // namespace

MergeItems CollectMergeItems(const XmlTag* original, XmlTag* current, XmlTag* on_disk,
                             bool is_key) {
    std::vector<Entry> entries;
    entries.reserve((original == nullptr ? 0 : original->Children.size()) +
                    (current == nullptr ? 0 : current->Children.size()) +
                    (on_disk == nullptr ? 0 : on_disk->Children.size()));
    Collect(entries, original, 0, is_key);
    Collect(entries, current, 1, is_key);
    Collect(entries, on_disk, 2, is_key);
    // Names compare as look-ups compare them: one entry may be spelt differently by each
    // document. Stable: within one name the documents keep their order, and each document its
    // own. A document saved before is mostly in order already.
    if (!std::is_sorted(entries.begin(), entries.end(), Before)) {
        for (Entry& entry : entries) entry.prefix = ComparedPrefix(entry.name);
        std::stable_sort(entries.begin(), entries.end(), Before);
    }
    MergeItems items;
    items.reserve(entries.size());
    for (const Entry& entry : entries) {
        if (items.empty() || !NamesEqual(items.back().first, entry.name))
            items.emplace_back(entry.name, MergeItem{nullptr, nullptr, nullptr, is_key});
        MergeItem& item = items.back().second;
        if (entry.document == 0)
            item.OriginalData = entry.element;
        else if (entry.document == 1)
            item.NewData = entry.element;
        else
            item.OnDiskData = entry.element;
    }
    return items;
}

XmlTag* PickMergedItem(const MergeItem& item) {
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

namespace {

// One level of CanonicalizeRegistryTree: the kept values and keys become the element's only
// children, every other child goes.
void CanonicalizeLevel(XmlTag& element) {
    const MergeItems values = CollectMergeItems(nullptr, &element, nullptr, false);
    const MergeItems keys = CollectMergeItems(nullptr, &element, nullptr, true);
    std::vector<Kept> kept = KeptInFileOrder(values);
    const size_t value_count = kept.size();
    for (const Kept& key : KeptInFileOrder(keys)) kept.push_back(key);
    // The kept children are told apart by their parent for a moment.
    for (XmlTag* child : element.Children)
        if (child != nullptr) child->Parent = nullptr;
    for (const Kept& entry : kept) entry.element->Parent = &element;
    for (XmlTag* child : element.Children)
        if (child != nullptr && child->Parent == nullptr) DeleteXmlTag(child);
    element.Children.clear();
    element.Text.assign(kept.size() + 1, std::u16string());
    for (size_t i = 0; i < kept.size(); ++i) {
        XmlTag& child = *kept[i].element;
        element.Children.push_back(&child);
        if (i < value_count) {
            StripValue(child);
        } else {
            KeepAttributes(child, nullptr);
            CanonicalizeLevel(child);
        }
    }
}

}  // namespace

void CanonicalizeRegistryTree(XmlTag& root, const std::u16string& name) {
    root.Name = kRegistryRootElement;
    root.Attributes.clear();
    root.SetAttribute(kRegistryNameAttribute, name);
    CanonicalizeLevel(root);
}

void MergeRegistryTrees(const XmlTag* original, XmlTag* current, XmlTag* on_disk, XmlTag& result) {
    const MergeItems values = CollectMergeItems(original, current, on_disk, false);
    const std::vector<Kept> kept_values = KeptInFileOrder(values);
    result.Children.reserve(result.Children.size() + kept_values.size());
    result.Text.reserve(result.Text.size() + kept_values.size());
    for (const Kept& value : kept_values) Adopt(result, *value.element);
    const MergeItems keys = CollectMergeItems(original, current, on_disk, true);
    for (const Kept& key : KeptInFileOrder(keys)) {
        const MergeItem& item = *key.item;
        MergeRegistryTrees(item.OriginalData, item.NewData, item.OnDiskData,
                           *AppendKeyElement(result, std::u16string(key.name)));
    }
    Release(current, result);
    Release(on_disk, result);
}

}  // namespace Common::Registry

// TagItem: one element of a registry file ("registry", "key" or "value") as an item. Its entries
// are the element's child elements; every change goes through the file's documents first, which
// records that the file is modified, and through the item, which keeps its index of them.
#pragma once

#include "core/common/registry/entry_index.h"
#include "core/common/registry/file_documents.h"
#include "core/common/registry/item.h"

namespace Common::Registry {

class TagItem : public Item {
public:
    // Neither is owned: the element belongs to the file's current document, where it stands at
    // `depth` (the root element at 1).
    TagItem(XmlTag* element, FileDocuments* documents, int depth = 1)
        : element_(element), documents_(documents), depth_(depth) {}

    std::unique_ptr<ItemIterator> CreateIterator() override;
    std::unique_ptr<ItemProps> GetProps() override;
    void MarkRemoved() override {}
    // Appends a "value" element for VALUE and a "key" element for any other sort. An element
    // deeper than a file can be read back with is refused with 0xBE0080.
    Error CreateSubitem(Sort sort, const std::u16string& name, std::unique_ptr<Item>& out) override;
    // Through the index of the element's children.
    std::unique_ptr<ItemIterator> FindSubitem(Sort sort, const std::u16string& name) override;

private:
    class Iterator;
    class Props;

    XmlTag* const element_;
    FileDocuments* const documents_;
    const int depth_;
    EntryIndex index_;
};

}  // namespace Common::Registry

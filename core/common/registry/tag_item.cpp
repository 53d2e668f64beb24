/*
 * Presents one XML element of a registry file as an item whose entries are the element's children.
 * Iterators and props work directly on that element and hold no copy of its content. A change
 * first marks the file's documents as modified and then alters the element; when a child was added
 * or removed, the item's index is told as well. An iterator keeps a pointer to that index, so the
 * item has to outlive its iterators.
 */
#include "core/common/registry/tag_item.h"

#include "core/common/registry/registry_errors.h"
#include "core/xml/xml.h"
#include "core/xml/xml_value.h"

namespace Common::Registry {

namespace {

constexpr char kSource[] = "core/common/registry/tag_item";

}  // namespace

// Stands on a position in the element's child list, so that a change of the list under it can
// only move it, never make it point at a destroyed child.
class TagItem::Iterator : public ItemIterator {
public:
    Iterator(TagItem& item, size_t position)
        : element_(item.element_),
          documents_(item.documents_),
          index_(&item.index_),
          depth_(item.depth_),
          position_(position) {}

    void Next() override {
        // Stepping stops at the position behind the last child, so further calls at the end do no
        // harm.
        if (IsValid()) ++position_;
    }
    bool IsValid() override { return position_ < element_->Children.size(); }
    // Called for every entry of a key when one is looked up: no temporaries.
    std::u16string GetName() override {
        static const std::string kName = kRegistryNameAttribute;
        if (!IsValid()) return std::u16string();
        const auto& attributes = Current()->Attributes;
        const auto found = attributes.find(kName);
        return found == attributes.end() ? std::u16string() : found->second;
    }
    bool IsValue() override {
        static const std::string kValue = kRegistryValueElement;
        return IsValid() && Current()->Name == kValue;
    }
    Error Open(std::unique_ptr<Item>& out) override {
        if (!IsValid())
            return MakeRegistryError(kRegistryErrorDeletedEntry,
                                     COMMON_ERROR_SITE(kSource, "Open", 38));
        // The child is one level deeper than this item; CreateSubitem relies on this count to
        // limit the nesting.
        out = std::make_unique<TagItem>(Current(), documents_, depth_ + 1);
        return Error();
    }
    Error Delete() override {
        documents_->MarkModified();
        XmlTag* const child = IsValid() ? Current() : nullptr;
        if (child == nullptr || !element_->RemoveChild(child))
            return MakeRegistryError(kRegistryErrorRemoveTag,
                                     COMMON_ERROR_SITE(kSource, "Delete", 47));
        // The index is still given the detached element, so the element may be destroyed only
        // afterwards. With the child out of the list, `position_` stands on the entry that
        // followed it: calling Next after a successful Delete skips that entry.
        index_->Removed(*child, position_);
        DeleteXmlTag(child);
        return Error();
    }

private:
    XmlTag* Current() const { return element_->Children[position_]; }

    XmlTag* const element_;
    FileDocuments* const documents_;
    EntryIndex* const index_;
    const int depth_;
    size_t position_;
};

class TagItem::Props : public ItemProps {
public:
    explicit Props(const TagItem& item) : element_(*item.element_), documents_(item.documents_) {}

    // A missing attribute gives the same empty string as an empty one, so callers cannot tell the
    // two apart.
    std::u16string GetAttribute(const std::u16string& name) override {
        return element_.GetAttribute(NarrowString(name), std::u16string());
    }
    void SetAttribute(const std::u16string& name, const std::u16string& value) override {
        documents_->MarkModified();
        element_.SetAttribute(NarrowString(name), value);
    }
    std::u16string GetText() override {
        return element_.Text.empty() ? std::u16string() : element_.Text.front();
    }
    void SetText(const std::u16string& text) override {
        documents_->MarkModified();
        // The text is a list of pieces, of which only the first is read and replaced; later pieces
        // stay as they are. An element without text gets its first piece here.
        if (element_.Text.empty())
            element_.Text.push_back(text);
        else
            element_.Text.front() = text;
    }

private:
    XmlTag& element_;
    FileDocuments* const documents_;
};

std::unique_ptr<ItemIterator> TagItem::CreateIterator() {
    return std::make_unique<Iterator>(*this, 0);
}

std::unique_ptr<ItemIterator> TagItem::FindSubitem(Sort sort, const std::u16string& name) {
    const size_t found = index_.Find(*element_, sort, name);
    // A name that is not found gives an iterator behind the last child rather than a null pointer,
    // so callers must test IsValid.
    return std::make_unique<Iterator>(
        *this, found == EntryIndex::kNone ? element_->Children.size() : found);
}

std::unique_ptr<ItemProps> TagItem::GetProps() { return std::make_unique<Props>(*this); }

// Does not look for an existing entry of that name: a caller that wants names to be unique has to
// use FindSubitem first.
Error TagItem::CreateSubitem(Sort sort, const std::u16string& name, std::unique_ptr<Item>& out) {
    // The file would be saved, but neither read nor saved again.
    if (depth_ >= kMaxXmlDepth)
        return MakeRegistryError(kRegistryErrorInvalidPath,
                                 COMMON_ERROR_SITE(kSource, "CreateSubitem", 100));
    // Comes after the depth check, so that a refused call does not mark the file as modified.
    documents_->MarkModified();
    XmlTag* const element =
        sort == VALUE ? AppendValueElement(*element_, name) : AppendKeyElement(*element_, name);
    index_.Appended(*element_);
    out = std::make_unique<TagItem>(element, documents_, depth_ + 1);
    return Error();
}

}  // namespace Common::Registry

/*
 * Builds, copies, edits and frees a tree of elements. Each element owns its children through raw
 * pointers and keeps one more text piece than it has children, piece i standing before child i.
 * The constructor starts with one empty piece, and insertion and removal change both lists
 * together to keep that relation.
 */
#include "core/xml/xml_tag.h"

#include <algorithm>
#include <iterator>

#include "core/xml/xml_value.h"

namespace Common {

XmlTag::XmlTag(const std::string& name) : Name(name), Text(1) {}

XmlTag::XmlTag(const XmlTag& other)
    : Name(other.Name), Attributes(other.Attributes), Text(other.Text) {
    Children.reserve(other.Children.size());
    // The destructor does not run when a constructor throws, so the children copied so far are
    // freed here. The reserve above keeps push_back from throwing while a new copy is not yet in
    // the list.
    try {
        for (const XmlTag* child : other.Children) {
            XmlTag* copy = new XmlTag(*child);
            copy->Parent = this;
            Children.push_back(copy);
        }
    } catch (...) {
        for (XmlTag* child : Children) delete child;
        throw;
    }
}

XmlTag::~XmlTag() {
    for (XmlTag* child : Children) delete child;
}

XmlTag* XmlTag::FindChild(const std::string& name) const {
    for (XmlTag* child : Children)
        if (child->Name == name) return child;
    return nullptr;
}

std::u16string XmlTag::GetAttribute(const std::string& name, const std::u16string& def) const {
    const auto found = Attributes.find(name);
    return found == Attributes.end() ? def : found->second;
}

std::string XmlTag::GetAttributeString(const std::string& name, const std::string& def) const {
    const auto found = Attributes.find(name);
    return found == Attributes.end() ? def : NarrowString(found->second);
}

// strtoul accepts a sign, so "-1" gives 0xFFFFFFFF.
uint32_t XmlTag::GetAttributeUInt(const std::string& name, uint32_t def) const {
    const auto found = Attributes.find(name);
    return found == Attributes.end() ? def : static_cast<uint32_t>(ParseULong(found->second));
}

void XmlTag::SetAttribute(const std::string& name, const std::u16string& value) {
    Attributes[name] = value;
}

void XmlTag::InsertChild(ChildList::const_iterator position, XmlTag* child) {
    // The index is taken first because the insertion may invalidate `position`. With child c and
    // pieces {"a", "b"}, inserting x before c gives {x, c} and {"", "a", "b"}.
    const auto index = std::distance(Children.cbegin(), position);
    Children.insert(Children.begin() + index, child);
    child->Parent = this;
    Text.emplace(Text.begin() + index);
}

void XmlTag::InsertChildAtText(TextList::const_iterator position, XmlTag* child) {
    const auto index = std::distance(Text.cbegin(), position);
    // With child c and pieces {"a", "b"}, position 1 puts x at child index 0 and gives {"a", "",
    // "b"}. Position 0 would lead to -1, hence the clamp.
    Children.insert(Children.begin() + std::max<decltype(index)>(index - 1, 0), child);
    child->Parent = this;
    Text.emplace(Text.begin() + index);
}

bool XmlTag::RemoveChild(XmlTag* child) {
    const auto found = std::find(Children.begin(), Children.end(), child);
    if (found == Children.end()) return false;
    const size_t index = static_cast<size_t>(found - Children.begin());
    std::u16string& before = Text[index];
    std::u16string& after = Text[index + 1];
    // Must be known before the lists shrink. "x " and " y" join as "x y"; "x " before a last child
    // with nothing behind it becomes "x".
    const bool after_is_last = index + 2 == Text.size();
    // Keep the reader's whitespace convention: no doubled space where the child stood, and no
    // space at either end of the content that only separated it from the removed child.
    if (!before.empty() && before.back() == u' ' &&
        ((!after.empty() && after.front() == u' ') || (after.empty() && after_is_last))) {
        before.pop_back();
    } else if (before.empty() && index == 0 && !after.empty() && after.front() == u' ') {
        after.erase(0, 1);
    }
    before += after;
    Children.erase(found);
    Text.erase(Text.begin() + static_cast<std::ptrdiff_t>(index) + 1);
    return true;
}

void DeleteXmlTag(XmlTag* tag) { delete tag; }

}  // namespace Common

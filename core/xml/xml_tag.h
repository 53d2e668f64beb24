// XmlTag: one element of an XML document. A document is a tree of elements only; the text of an
// element is kept as pieces between its children, so that Text.size() == Children.size() + 1.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Common {

class XmlTag {
public:
    using ChildList = std::vector<XmlTag*>;
    using TextList = std::vector<std::u16string>;

    explicit XmlTag(const std::string& name);
    // Deep copy; the copy has no parent.
    XmlTag(const XmlTag& other);
    XmlTag& operator=(const XmlTag&) = delete;
    // Destroys the children; it does not detach the element from its parent.
    ~XmlTag();

    // The first child of that name (byte for byte), or null.
    XmlTag* FindChild(const std::string& name) const;

    std::u16string GetAttribute(const std::string& name, const std::u16string& def) const;
    std::string GetAttributeString(const std::string& name, const std::string& def) const;
    // A present but non-numeric value gives 0; the value is cut to 32 bits.
    uint32_t GetAttributeUInt(const std::string& name, uint32_t def) const;
    void SetAttribute(const std::string& name, const std::u16string& value);

    // Takes ownership of a detached child and inserts it before `position`, preceded by a new
    // empty piece.
    void InsertChild(ChildList::const_iterator position, XmlTag* child);
    // Takes ownership of a detached child and inserts it after the piece before `position`,
    // followed by a new empty piece; Text.end() appends it as the last child.
    void InsertChildAtText(TextList::const_iterator position, XmlTag* child);
    // Detaches a child and joins the pieces around it; the caller owns the child afterwards.
    // False when `child` is not a child of this element.
    bool RemoveChild(XmlTag* child);

    std::string Name;
    // Ordered by the unsigned bytes of the names; both writers rely on that order.
    std::map<std::string, std::u16string> Attributes;
    ChildList Children;  // owned
    TextList Text;
    XmlTag* Parent = nullptr;
};

// Destroys and frees a whole tree (null does nothing): the deleter of roots from LoadXml.
void DeleteXmlTag(XmlTag* tag);

}  // namespace Common

// The element layout of a registry file: one XML document per top-level key, whose root
// element "registry" stands for that key; below it "value" elements are values and elements of
// any other name are subkeys ("key" is the only one written). Entries are named by their "name"
// attribute; a value keeps its type in "type" and its data text in its first text piece.
#pragma once

#include <memory>
#include <string>

#include "core/common/error.h"
#include "core/xml/xml_tag.h"

class ri_file;

namespace Common {

inline constexpr char kRegistryRootElement[] = "registry";
inline constexpr char kRegistryKeyElement[] = "key";
inline constexpr char kRegistryValueElement[] = "value";
inline constexpr char kRegistryNameAttribute[] = "name";
inline constexpr char kRegistryTypeAttribute[] = "type";

struct XmlTagDeleter {
    void operator()(XmlTag* root) const { DeleteXmlTag(root); }
};
// A whole document, owned through its root element.
using XmlDocument = std::unique_ptr<XmlTag, XmlTagDeleter>;

// A new document root for the top-level key `name`.
XmlDocument MakeRegistryElement(const std::u16string& name);
// A new last child "key" or "value" named `name`; the parent owns it. A value element has no
// type yet.
XmlTag* AppendKeyElement(XmlTag& parent, const std::u16string& name);
XmlTag* AppendValueElement(XmlTag& parent, const std::u16string& name);

// Reads a whole registry document (text or binary XML) from the start of `file` into
// `document`. A document that does not parse leaves `document` null and is no error: such a
// file holds no entries. A failure to read the file is returned (and taken from the file).
Error ReadRegistryDocument(ri_file& file, XmlDocument& document);

}  // namespace Common

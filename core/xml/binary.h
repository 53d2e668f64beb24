// Binary XML ("BXML"): the writer of version 1, and the reader callbacks that build a tree.
#pragma once

#include <vector>

#include "core/xml/xml_reader_interface.h"
#include "core/xml/xml_tag.h"

class o_file;

namespace Common {

// Writes "BXML", the version bytes and the tree; true when the file's sticky error stays clear.
// An element with more than 255 attributes cannot be expressed and fails with 0x4000E.
bool WriteBinaryXml(const XmlTag& root, o_file& output);

// Builds the tree that the format reader reports into the caller's root pointer.
class binary_reader : public xml_reader_interface {
public:
    explicit binary_reader(XmlTag*& root) : root_(root) {}
    void StartDocument() override;
    void EndDocument() override;
    void StartElement(const std::string& name) override;
    void EndElement() override;
    void Attribute(const std::string& name, const std::u16string& value) override;
    void TextPiece(const std::u16string& text) override;

private:
    XmlTag*& root_;
    std::vector<XmlTag*> tagStack;  // the open elements, innermost last
};

}  // namespace Common

// The callbacks through which the binary format readers report what they decode.
#pragma once

#include <string>

namespace Common {

class xml_reader_interface {
public:
    virtual ~xml_reader_interface() = default;
    virtual void StartDocument() {}
    virtual void EndDocument() {}
    virtual void StartElement(const std::string& /*name*/) {}
    virtual void EndElement() {}
    virtual void Attribute(const std::string& /*name*/, const std::u16string& /*value*/) {}
    virtual void TextPiece(const std::u16string& /*text*/) {}
    // 8-bit text items of version 2 documents.
    virtual void NarrowText(const std::string& /*text*/) {}
};

}  // namespace Common

/*
 * Writes an element tree as a version 1 byte stream and, in the other direction, rebuilds a tree
 * from reader callbacks. The writer recurses in document order: name, attributes, then text pieces
 * alternating with child elements. The callbacks share a stack of open elements, so attributes and
 * text go to the innermost one, and each StartElement needs its EndElement before the parent can
 * receive more.
 */
#include "core/xml/binary.h"

#include <cstdint>
#include <map>
#include <string>

#include "core/common/safe_assert.h"
#include "core/include/file/file.h"
#include "enterprise/common/strings/utf8.h"

namespace Common {

namespace {

constexpr char kSignature[] = "BXML";
constexpr unsigned char kVersion = 1;
constexpr size_t kMaxAttributes = 255;  // the count is one byte

class binary_writer {
public:
    explicit binary_writer(o_file& output) : output_(output) {}

    void WriteBinaryElement(const XmlTag* tag) {
        if (output_.error.Failed()) return;
        // Checked before the name goes out: a count of 256 would be cut to 0 in its single byte.
        if (tag->Attributes.size() > kMaxAttributes) {
            output_.error =
                MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE("core/xml/binary", "WriteBinaryElement", 131));
            return;
        }
        WriteNameRef(tag->Name);
        const unsigned char count = static_cast<unsigned char>(tag->Attributes.size());
        ::Write(output_, &count, 1);
        for (const auto& attribute : tag->Attributes) {
            WriteNameRef(attribute.first);
            WriteBinaryString(attribute.second);
        }
        // The count always follows the children, so that a broken invariant cannot make the
        // reader take pieces for elements.
        const size_t children = tag->Children.size();
        // The number of text pieces: two children give 3, for piece, child, piece, child, piece. A
        // childless element still writes 1, because the reader rejects 0.
        WriteVarint(static_cast<uint32_t>(children + 1));
        COMMON_SAFE_ASSERT(tag->Text.size() == (tag->Children.size() + 1), "core/xml/binary", 155);
        WriteBinaryString(Piece(tag, 0));
        for (size_t i = 0; i < children && !output_.error.Failed(); ++i) {
            WriteBinaryElement(tag->Children[i]);
            WriteBinaryString(Piece(tag, i + 1));
        }
    }

private:
    // An index past the end yields an empty string, so the strings written match the count even
    // when Text is too short. The static object keeps the returned reference valid.
    static const std::u16string& Piece(const XmlTag* tag, size_t index) {
        static const std::u16string kEmpty;
        return index < tag->Text.size() ? tag->Text[index] : kEmpty;
    }

    // A new name takes the next number, from 0, and is followed by its length and bytes; later
    // uses write the number alone. The reader recognises a definition by a number it has not met
    // yet.
    void WriteNameRef(const std::string& name) {
        const auto found = names_.find(name);
        if (found != names_.end()) {
            WriteVarint(found->second);
            return;
        }
        const uint32_t number = static_cast<uint32_t>(names_.size());
        names_.emplace(name, number);
        WriteVarint(number);
        WriteVarint(static_cast<uint32_t>(name.size()));
        if (!name.empty()) ::Write(output_, name.data(), name.size());
    }

    void WriteBinaryString(const std::u16string& text) {
        Utf16ToUtf8(bytes_, text.c_str(), text.size());
        WriteVarint(static_cast<uint32_t>(bytes_.size()));
        if (!bytes_.empty()) ::Write(output_, bytes_.data(), bytes_.size());
    }

    // Seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes AC
    // 02, and 0 still takes one byte.
    void WriteVarint(uint32_t value) {
        do {
            unsigned char byte = value & 0x7F;
            value >>= 7;
            if (value != 0) byte |= 0x80;
            ::Write(output_, &byte, 1);
            if (value == 0) return;
        } while (!output_.error.Failed());
    }

    o_file& output_;
    std::map<std::string, uint32_t> names_;
    std::string bytes_;
};

}  // namespace

bool WriteBinaryXml(const XmlTag& root, o_file& output) {
    ::Write(output, kSignature, 4);
    ::Write(output, &kVersion, 1);
    ::Write(output, &kVersion, 1);
    binary_writer writer(output);
    writer.WriteBinaryElement(&root);
    return !output.error.Failed();
}

void binary_reader::StartDocument() { tagStack.clear(); }

void binary_reader::EndDocument() { COMMON_SAFE_ASSERT(!tagStack.size(), "core/xml/binary", 296); }

void binary_reader::StartElement(const std::string& name) {
    XmlTag* const tag = new XmlTag(name);
    if (tagStack.empty()) {
        // With no element open this tag becomes the root, so the tree the caller's pointer held is
        // released first.
        DeleteXmlTag(root_);
        root_ = tag;
    } else {
        XmlTag* const parent = tagStack.back();
        try {
            parent->InsertChildAtText(parent->Text.end(), tag);
        } catch (...) {
            // The parent has not taken the tag over when the insertion throws, so it is freed
            // here.
            delete tag;
            throw;
        }
    }
    tagStack.push_back(tag);
}

void binary_reader::EndElement() {
    if (!tagStack.empty()) tagStack.pop_back();
}

void binary_reader::Attribute(const std::string& name, const std::u16string& value) {
    if (!COMMON_SAFE_ASSERT(tagStack.size(), "core/xml/binary", 315)) return;
    tagStack.back()->Attributes.emplace(name, value);  // the first value stays
}

void binary_reader::TextPiece(const std::u16string& text) {
    if (!COMMON_SAFE_ASSERT(tagStack.size(), "core/xml/binary", 321)) return;
    if (!COMMON_SAFE_ASSERT(tagStack.back()->Text.size(), "core/xml/binary", 322)) return;
    // Replaces the last piece rather than appending to it, so a second call without a child in
    // between discards the first text.
    tagStack.back()->Text.back() = text;
}

}  // namespace Common

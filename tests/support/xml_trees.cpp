/*
 * Turns XML trees into one-line texts that tests can compare, and runs the library's loader and
 * saver over strings. Loading feeds the bytes through a ChunkedInput, so a small chunk size
 * exercises reads that split the document; saving collects the output in a RecordingOutput.
 */
#include "tests/support/xml_trees.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/test_files.h"

namespace test_support {

std::string DescribeText(const std::u16string& text) {
    std::string out = "\"";
    for (const char16_t c : text) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            // Backslash, u, four digits and the NUL need 7 bytes; a char16_t never needs more than
            // four digits.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            out += escape;
        }
    }
    return out + "\"";
}

std::string DescribeTree(const Common::XmlTag* tag) {
    if (tag == nullptr) return "null";
    std::string out = tag->Name;
    if (!tag->Attributes.empty()) {
        out += '{';
        bool first = true;
        for (const auto& attribute : tag->Attributes) {
            if (!first) out += ' ';
            first = false;
            out += attribute.first + "=" + DescribeText(attribute.second);
        }
        out += '}';
    }
    // Child i - 1 stands between texts i - 1 and i: texts a and b with child c give ["a" c[...]
    // "b"]. A missing child shows as ?.
    out += '[';
    for (size_t i = 0; i < tag->Text.size(); ++i) {
        if (i > 0)
            out += ' ' +
                   (i - 1 < tag->Children.size() ? DescribeTree(tag->Children[i - 1])
                                                 : std::string("?")) +
                   ' ';
        out += DescribeText(tag->Text[i]);
    }
    return out + ']';
}

LoadResult LoadXmlText(const std::string& bytes, uint64_t chunk) {
    ChunkedInput input(bytes, chunk);
    Common::XmlTag* root = nullptr;
    LoadResult result;
    result.ok = Common::LoadXml(root, input, result.line, result.column);
    // Taken over even after a failed load, so whatever root then points to is still freed.
    result.root.reset(root);
    return result;
}

XmlTree ParseXml(const std::string& text) {
    LoadResult loaded = LoadXmlText(text);
    EXPECT_TRUE(loaded.ok) << text;
    return std::move(loaded.root);
}

std::string SaveXmlText(const Common::XmlTag* root, uint32_t flags) {
    RecordingOutput output;
    Common::SaveXml(root, output, flags);
    return output.data();
}

}  // namespace test_support

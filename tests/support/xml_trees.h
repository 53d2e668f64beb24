// Helpers for tests of XML trees: a one-line description of a tree, and loading or saving a
// document held in a string.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/xml/xml.h"

namespace test_support {

using XmlTree = std::unique_ptr<Common::XmlTag, decltype(&Common::DeleteXmlTag)>;

inline XmlTree MakeXmlTree(Common::XmlTag* root) { return XmlTree(root, &Common::DeleteXmlTag); }

// name{a="v" b="w"}["piece" child "piece" ...]: texts quoted, units outside printable ASCII as
// \uXXXX; null gives "null".
std::string DescribeTree(const Common::XmlTag* tag);
std::string DescribeText(const std::u16string& text);

struct LoadResult {
    bool ok = false;
    XmlTree root = MakeXmlTree(nullptr);
    int32_t line = 0;
    int32_t column = 0;
};

// LoadXml over the bytes, served at most `chunk` bytes per read.
LoadResult LoadXmlText(const std::string& bytes, uint64_t chunk = UINT64_MAX);

// The tree of a document that must load; a failure is added to the running test otherwise.
XmlTree ParseXml(const std::string& text);

// SaveXml into a string.
std::string SaveXmlText(const Common::XmlTag* root, uint32_t flags);

}  // namespace test_support

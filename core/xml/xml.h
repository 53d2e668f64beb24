// Reading and writing XML documents: text XML in UTF-8, and binary XML ("BXML").
#pragma once

#include <cstdint>

#include "core/xml/xml_tag.h"

class o_file;
class si_file;

namespace Common {

// Flags of SaveXml.
constexpr uint32_t XML_SAVE_INDENT = 1;          // one tab per level, else the compact form
constexpr uint32_t XML_SAVE_BOM = 2;             // starts with the UTF-8 byte-order mark
constexpr uint32_t XML_SAVE_NO_DECLARATION = 4;  // leaves out the XML declaration
constexpr uint32_t XML_SAVE_BINARY = 8;          // binary XML; the other flags are ignored

// Both readers refuse documents nested deeper than this, rather than risking the stack.
constexpr int kMaxXmlDepth = 1024;

// Reads a text or binary document into `root` (a tree it held before is destroyed). Returns
// false on any fault; `line` and `column` (both from 1) tell where reading stopped. On false
// `root` may hold the part that was read, which the caller destroys with DeleteXmlTag.
// Nothing is thrown; the input's sticky error tells of read failures.
bool LoadXml(XmlTag*& root, si_file& input, int32_t& line, int32_t& column);

// Writes the tree (nothing at all for a null root) and flushes the file. Failures end up in the
// file's sticky error, which the caller examines afterwards.
void SaveXml(const XmlTag* root, o_file& output, uint32_t flags);

}  // namespace Common

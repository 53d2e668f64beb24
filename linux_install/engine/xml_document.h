// A whole XML document read from a file, owned as one tree.
#pragma once

#include <cstdint>
#include <memory>

#include "core/xml/xml.h"
#include "core/xml/xml_tag.h"

using XmlDocument = std::unique_ptr<Common::XmlTag, decltype(&Common::DeleteXmlTag)>;

// The document of `file`, or null when it does not parse; `line` and `column` (may be null)
// receive where the parse stopped.
XmlDocument ReadXmlDocument(si_file& file, int32_t* line = nullptr, int32_t* column = nullptr);

// Whether a document is well-formed XML for libxml2, a reader other than the system's own: the
// files that the system writes are read by other programs too.
#pragma once

#include <string>

namespace test_support {

// The empty text for well-formed XML, else libxml2's first complaint with its line.
std::string XmlWellFormednessFault(const std::string& bytes);

}  // namespace test_support

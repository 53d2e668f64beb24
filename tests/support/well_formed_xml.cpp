#include "tests/support/well_formed_xml.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <memory>

namespace test_support {

std::string XmlWellFormednessFault(const std::string& bytes) {
    const std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(),
                                                                               &xmlFreeParserCtxt);
    if (context == nullptr) return "libxml2 made no parser";
    // No network, no output of its own, and none of libxml2's own limits of size and depth:
    // only whether the document is XML counts.
    const xmlDocPtr document = xmlCtxtReadMemory(
        context.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
    const bool well_formed = document != nullptr && context->wellFormed;
    xmlFreeDoc(document);
    if (well_formed) return std::string();
    const xmlError* error = xmlCtxtGetLastError(context.get());
    if (error == nullptr || error->message == nullptr) return "not well-formed";
    std::string message = error->message;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return "line " + std::to_string(error->line) + ": " + message;
}

}  // namespace test_support

/*
 * Parses a file into a tree that the caller then owns, and reports the stop position whether or
 * not the parse succeeded.
 */
#include "linux_install/engine/xml_document.h"

XmlDocument ReadXmlDocument(si_file& file, int32_t* line, int32_t* column) {
    Common::XmlTag* loaded = nullptr;
    int32_t stop_line = 0;
    int32_t stop_column = 0;
    const bool parsed = Common::LoadXml(loaded, file, stop_line, stop_column);
    // Owned at once, so the reset below also frees a partly built tree.
    XmlDocument document(loaded, &Common::DeleteXmlTag);
    if (line != nullptr) *line = stop_line;
    if (column != nullptr) *column = stop_column;
    if (!parsed) document.reset();
    return document;
}

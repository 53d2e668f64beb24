// The generic serializer of the task files: a packed record walked by its field table (one
// element per row, named by the row, its value in the attribute "value"; nested records as
// child elements) into an XML tree and back.
#pragma once

#include <cstdint>

#include "core/xml/xml_tag.h"
#include "schedule/linux/lib/record_tables.h"

// Appends one element per row to `parent`: 0, or 2 when the tree could not be built.
uint32_t WriteRecordToTree(const void* record, const FieldDescriptor* table,
                           Common::XmlTag& parent);

// Reads each row from the first child of `parent` that bears its name. A row without an
// element or without a "value" attribute, and every byte that no row covers, keeps what the
// record held. Answers 0, or 2 when a nested read failed.
uint32_t ReadRecordFromTree(void* record, const FieldDescriptor* table,
                            const Common::XmlTag& parent);

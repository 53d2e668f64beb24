// Task files on disk: a record saved through its field table as a text XML document (UTF-8
// with a byte-order mark, an XML declaration, tab indentation and CR LF line ends, root
// "Root"), and read back from text or binary XML. Files keep their inode across saves
// (kept_file.h).
#pragma once

#include <cstdint>
#include <string>

#include "schedule/linux/lib/record_tables.h"

// The document of a record: 0, or 2 when the tree could not be built.
uint32_t RecordToText(const void* record, const FieldDescriptor* table, std::string& text);
// Reads a document into the record: 0, or 2 when it cannot be parsed or has no root (the
// root's name is not checked).
uint32_t RecordFromText(void* record, const FieldDescriptor* table, const std::string& text);

// 0 written; 1 the file could not be written (the old record is still the one read back); 2
// the tree could not be built. A relative path resolves against the current folder.
uint32_t SaveRecordToFile(const void* record, const FieldDescriptor* table, const char16_t* path);
// 0 read; 1 the file could not be opened (missing, or locked by a save in progress); 2 the
// document could not be parsed or has no root.
uint32_t LoadRecordFromFile(void* record, const FieldDescriptor* table, const char16_t* path);

/*
 * Carries a record between memory, an XML document and a file. Saving builds a tree from the field
 * table, writes it into a memory file and passes the finished text to WriteKeptFile; loading goes
 * the opposite way. The text is complete before the file is touched, so a failed conversion leaves
 * the stored record alone.
 */
#include "schedule/linux/lib/record_file.h"

#include <memory>
#include <new>

#include "core/file/memfile.h"
#include "core/file/unix/file_name.h"
#include "core/xml/xml.h"
#include "schedule/linux/lib/kept_file.h"
#include "schedule/linux/lib/record_tree.h"

namespace {

constexpr char kRootName[] = "Root";

using Tree = std::unique_ptr<Common::XmlTag, decltype(&Common::DeleteXmlTag)>;

}  // namespace

uint32_t RecordToText(const void* record, const FieldDescriptor* table, std::string& text) {
    try {
        Common::XmlTag root(kRootName);
        if (WriteRecordToTree(record, table, root) != 0) return 2;
        std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
        Common::SaveXml(&root, *file, Common::XML_SAVE_INDENT | Common::XML_SAVE_BOM);
        // Write errors are collected in the memory file and tested once here, before `text` is
        // replaced.
        if (file->error.Failed()) return 2;
        text.assign(reinterpret_cast<const char*>(file->GetData()), file->Size());
        return 0;
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an answer like other failures to convert, not an exception
        // for the caller.
        return 2;
    }
}

uint32_t RecordFromText(void* record, const FieldDescriptor* table, const std::string& text) {
    try {
        std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
        ::Write(*file, text.data(), text.size());
        if (file->error.Failed()) return 2;
        // The write left the position at the end; parsing has to begin at the start.
        file->Rewind();
        Common::XmlTag* loaded = nullptr;
        int32_t line = 0, column = 0;
        const bool parsed = Common::LoadXml(loaded, *file, line, column);
        // Ownership is taken before the result is tested, so a tree handed out by a failed parse
        // is freed too.
        const Tree root(loaded, &Common::DeleteXmlTag);
        if (!parsed || root == nullptr) return 2;
        return ReadRecordFromTree(record, table, *root);
    } catch (const std::bad_alloc&) {
        return 2;
    }
}

uint32_t SaveRecordToFile(const void* record, const FieldDescriptor* table, const char16_t* path) {
    std::string text;
    // Conversion comes first, so its 2 takes precedence over the 1 for an empty path.
    if (RecordToText(record, table, text) != 0) return 2;
    const std::string name = Common::FileNameToSystem(path);
    if (name.empty()) return 1;
    return WriteKeptFile(name, text) == 0 ? 0 : 1;
}

uint32_t LoadRecordFromFile(void* record, const FieldDescriptor* table, const char16_t* path) {
    const std::string name = Common::FileNameToSystem(path);
    std::string text;
    if (name.empty() || ReadKeptFile(name, text) != 0) return 1;
    return RecordFromText(record, table, text);
}

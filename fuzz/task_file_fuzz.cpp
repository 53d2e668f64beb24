// The task-file reader over arbitrary bytes (text or binary XML), into every record table of the
// task files. A read writes no byte outside its record, from the root or from any other element
// of the document (so that the nested records of the seeds meet their own tables at once). What
// was read from the root saves and reads back to the same bytes, from text and from binary XML.
// The same bytes are also a task's value file, and the name of an entry of the folders that the
// scheduler lists (waiters' FIFOs, session files, clients' pipes).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/file/memfile.h"
#include "core/xml/xml.h"
#include "schedule/linux/lib/ipc_names.h"
#include "schedule/linux/lib/record_file.h"
#include "schedule/linux/lib/record_tree.h"
#include "schedule/linux/lib/session_id.h"
#include "schedule/linux/lib/task_record.h"
#include "schedule/linux/lib/task_value_file.h"
#include "schedule/linux/lib/wait_message.h"

namespace {

using Tree = std::unique_ptr<Common::XmlTag, decltype(&Common::DeleteXmlTag)>;

constexpr size_t kGuard = 64;
constexpr unsigned char kFill = 0xA5;

struct Table {
    const FieldDescriptor* fields;
    size_t size;
};

const Table kTables[] = {
    {kTaskFileFields, sizeof(task_file_record)},
    {kTaskFields, sizeof(task_parameters)},
    {kRunStateFields, sizeof(task_run_state)},
    {kRunResultFields, sizeof(task_run_result)},
    {kTimeStampFields, sizeof(SchedTimeStamp)},
    {kDateFields, sizeof(SchedDate)},
    {kTimeOfDayFields, sizeof(SchedTimeOfDay)},
    {kInternalDataFields, sizeof(task_internal_data)},
    {kSessionResultFields, sizeof(task_session_result)},
};

Tree Parse(const void* data, size_t size) {
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    ::Write(*file, data, size);
    file->Rewind();
    Common::XmlTag* root = nullptr;
    int32_t line = 0, column = 0;
    if (!Common::LoadXml(root, *file, line, column)) {
        Common::DeleteXmlTag(root);
        root = nullptr;
    }
    return Tree(root, &Common::DeleteXmlTag);
}

std::string Binary(const void* record, const FieldDescriptor* fields) {
    Common::XmlTag root("Root");
    if (WriteRecordToTree(record, fields, root) != 0) std::abort();
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    Common::SaveXml(&root, *file, Common::XML_SAVE_BINARY);
    if (file->error.Failed()) std::abort();
    return std::string(reinterpret_cast<const char*>(file->GetData()), file->Size());
}

// A record between guard bytes, all of them filled.
struct Guarded {
    explicit Guarded(size_t size) : bytes(size + 2 * kGuard, kFill), size(size) {}
    unsigned char* record() { return bytes.data() + kGuard; }
    void CheckGuards() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes[i] != kFill || bytes[kGuard + size + i] != kFill) std::abort();
    }
    std::vector<unsigned char> bytes;
    size_t size;
};

void ReadBack(const Table& table, const std::string& document, const Guarded& expected) {
    Guarded again(table.size);
    if (RecordFromText(again.record(), table.fields, document) != 0) std::abort();
    again.CheckGuards();
    if (again.bytes != expected.bytes) std::abort();
}

void ReadFrom(const Common::XmlTag& parent, bool round_trip) {
    for (const Table& table : kTables) {
        Guarded read(table.size);
        if (ReadRecordFromTree(read.record(), table.fields, parent) != 0) std::abort();
        read.CheckGuards();
        if (!round_trip) continue;
        std::string text;
        if (RecordToText(read.record(), table.fields, text) != 0) std::abort();
        ReadBack(table, text, read);
        ReadBack(table, Binary(read.record(), table.fields), read);
    }
    for (const Common::XmlTag* child : parent.Children) ReadFrom(*child, false);
}

// The value readers: only the empty value is the default, and both widths read one number.
void ReadValue(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const uint32_t narrow = TaskValueToUInt32(bytes, 7);
    const uint64_t wide = TaskValueToUInt64(bytes, 7);
    if (size == 0 ? narrow != 7 || wide != 7 : narrow != static_cast<uint32_t>(wide)) std::abort();
}

bool EndsWith(const std::string& name, const std::string& end) {
    return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

void ParseNames(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    uint32_t common[3], task[4], creator = 0;
    if (ParseCommonWaitName(name, common) && !EndsWith(name, kWaitSuffix)) std::abort();
    if (ParseTaskWaitName(name, task) && !EndsWith(name, kWaitSuffix)) std::abort();
    static_cast<void>(ParseSessionFileName(name, creator));
    int32_t client = 0;
    if (ParseClientPipeName(name, client) && name.rfind("client.fifo.", 0) != 0) std::abort();
    if (IsValidSessionId(name) && !ParseSessionFileName(name, creator)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Tree root = Parse(data, size);
    if (root != nullptr) ReadFrom(*root, true);
    ReadValue(data, size);
    ParseNames(data, size);
    return 0;
}

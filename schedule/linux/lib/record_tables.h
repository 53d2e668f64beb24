// The field tables of the task files: one row per XML element, in the order of the elements in
// the file. The tables are the file formats that the scheduler's processes share.
#pragma once

#include <cstdint>

// How a field's bytes read and write as the text of its element's "value" attribute.
enum FieldKind : uint32_t {
    kFieldChars = 0,   // a byte array holding a zero-terminated text (or filling the field)
    kFieldBytes = 1,   // unsigned bytes as decimals separated by single blanks
    kFieldText16 = 2,  // a UTF-16 buffer holding a zero-terminated text (or filling it)
    kFieldString = 3,  // a std::string object
    kFieldInt32 = 4,   // "%d"
    kFieldUInt32 = 5,  // "%u"
    kFieldRecord = 6,  // a nested record: child elements, no attribute
    kFieldInt64 = 7,   // "%lli"
    kFieldUInt64 = 8,  // "%llu"
};

// One row of a table; a row without a name ends it. A row with a child table is a nested
// record whatever its kind, `size` bytes wide.
struct FieldDescriptor {
    const char* name;
    const FieldDescriptor* child;
    uint64_t offset;
    uint64_t size;
    uint32_t kind;
};

// task_file_record (".tsk"), task_parameters, task_run_state, task_run_result, SchedTimeStamp,
// SchedDate and SchedTimeOfDay.
extern const FieldDescriptor kTaskFileFields[];
extern const FieldDescriptor kTaskFields[];
extern const FieldDescriptor kRunStateFields[];
extern const FieldDescriptor kRunResultFields[];
extern const FieldDescriptor kTimeStampFields[];
extern const FieldDescriptor kDateFields[];
extern const FieldDescriptor kTimeOfDayFields[];
// task_internal_data (".idata") and task_session_result (".sess").
extern const FieldDescriptor kInternalDataFields[];
extern const FieldDescriptor kSessionResultFields[];

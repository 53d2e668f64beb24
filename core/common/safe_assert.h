// The safe assert: a failed check is reported by the process-wide policy that
// VELTRAN_SAFE_ASSERT selects, and the caller goes on (unless the policy asks for an abort).
#pragma once

#include <cstdint>

namespace Common {

// level, facility, code, report text
using AssertEventCallback = void (*)(int32_t, int32_t, int32_t, const char*);

// Reports "Assertion failed: <expression>, file <file>, line <line>".
bool SafeAssert(const char* expression, const char* file, unsigned line);
// Reacts to a report by the policy; false when assertions are off or a debugger trap was taken.
bool HandleAssertion(const char* expression, const char* file, unsigned line, const char* report);
void SetAssertEventCallback(AssertEventCallback callback);
bool IsDebuggerAttached();

struct StackDumpRequest {
    uint32_t max_frames;
    // Receives every frame line; returning false stops the dump.
    bool (*sink)(uint32_t index, const char* line, void* context);
    void* context;
};
bool DumpStackTrace(const StackDumpRequest& request);

// Writes the text and a line feed to the assertion log target.
void WriteAssertLog(const char* text);

// The C library's assertion texts, for code built with the standard assertion macro.
void AssertFail(const char* expression, const char* file, unsigned line, const char* function);
void AssertPerrorFail(int error_number, const char* file, unsigned line, const char* function);

}  // namespace Common

// Checks `expr`; on failure reports its source text at the given site and evaluates to false.
#define COMMON_SAFE_ASSERT(expr, file, line) \
    ((expr) ? true : (::Common::SafeAssert(#expr, (file), (line)), false))

/*
 * Reports failed assertions in the ways chosen by a bit mask that is read from the environment at
 * the first failure. The entry functions format a text and pass it to HandleAssertion, which
 * copies it for a debugger, logs it, sends it to the event callback, adds a stack trace, and may
 * then trap or abort. The log target and the callback are shared by all threads as atomics. Unless
 * the mask asks for a trap or an abort, control returns to the caller.
 */
#include "core/common/safe_assert.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/common/module_path.h"
#include "core/common/safe_assert_detail.h"
#include "core/linex/safe_close.h"

namespace Common {

namespace {

constexpr int64_t kBreak = 0x01;
constexpr int64_t kDebug = 0x02;
constexpr int64_t kLog = 0x04;
constexpr int64_t kEvent = 0x08;
constexpr int64_t kMsgBox = 0x10;
constexpr int64_t kAbort = 0x20;
constexpr int64_t kStack = 0x40;
// Has every bit set, so it must be compared as a whole before single bits are tested.
constexpr int64_t kOff = -1;
// The value 0x4E: report and trace go out, but there is no trap and no abort, so the program runs
// on.
constexpr int64_t kDefaultMask = kDebug | kLog | kEvent | kStack;

constexpr size_t kReportSize = 540;
constexpr size_t kLibcReportSize = 4096;
constexpr size_t kFrameLineSize = 4096;
// Counts the two innermost frames that ReportFrame skips, so at most 30 are reported.
constexpr uint32_t kMaxFrames = 32;
constexpr size_t kPolicyWordsLimit = 127;
constexpr int32_t kEventLevel = 5;
constexpr int32_t kEventFacility = 0;
constexpr int32_t kEventCode = 27;

std::atomic<AssertEventCallback> g_event_callback{nullptr};
// Null means standard error.
std::atomic<FILE*> g_log_target{nullptr};
FILE* g_log_file = nullptr;

// Where a debugger can read the last report.
[[gnu::used]] char g_debug_report[kReportSize];

// Each copy replaces the one before; with the stack bit set the buffer ends up holding the last
// frame, not the assertion text.
void CopyForDebugger(const char* text) {
    std::strncpy(g_debug_report, text, kReportSize - 1);
    g_debug_report[kReportSize - 1] = 0;
}

void CloseLogFile() {
    if (g_log_file != nullptr) {
        // Cleared before the file is closed, so that later reports find null and go to standard
        // error instead of a closed file.
        g_log_target.store(nullptr);
        LinuxEx::LibcFclose(g_log_file);
        g_log_file = nullptr;
    }
}

void ReadLogTarget() {
    const char* target = std::getenv("VELTRAN_SAFE_ASSERT_LOGFILE");
    if (target == nullptr) return;
    if (std::strcmp(target, "stdout") == 0) {
        g_log_target.store(stdout);
    } else if (std::strcmp(target, "stderr") == 0) {
        // A path that cannot be opened leaves the target null, which also means standard error.
        g_log_target.store(stderr);
    } else if (FILE* file = std::fopen(target, "ae")) {
        CloseLogFile();
        g_log_file = file;
        g_log_target.store(file);
        std::atexit(CloseLogFile);
    }
}

int64_t WordBit(const std::string& word) {
    static const struct {
        const char* word;
        int64_t bit;
    } kWords[] = {{"break", kBreak},   {"debug", kDebug}, {"log", kLog},    {"event", kEvent},
                  {"msgbox", kMsgBox}, {"abort", kAbort}, {"stack", kStack}};
    for (const auto& w : kWords)
        if (word == w.word) return w.bit;
    return 0;
}

// Accepts a hexadecimal number or words separated by blanks: "0x24" and "24" both mean log and
// abort, as does "log abort". An unset or empty variable gives the default mask before
// ReadLogTarget is reached, so the default logs to standard error.
int64_t ReadPolicy() {
    const char* value = std::getenv("VELTRAN_SAFE_ASSERT");
    if (value == nullptr || *value == 0) return kDefaultMask;
    const bool has_prefix = std::strstr(value, "0x") || std::strstr(value, "0X");
    const char* digits = has_prefix ? value + std::min<size_t>(2, std::strlen(value)) : value;
    char* end = nullptr;
    const long number = std::strtol(digits, &end, 16);
    // The whole value must be a number: in "debug" the parse stops after "deb", so it is read as
    // words. Zero is refused here too, and since "0" is no known word, it turns reporting off.
    if (end != digits && *end == 0 && number != 0) {
        if (number & kLog) ReadLogTarget();
        return number;
    }
    const std::string words(value, std::min(std::strlen(value), kPolicyWordsLimit));
    int64_t mask = 0;
    size_t at = 0;
    while (at < words.size()) {
        const size_t start = words.find_first_not_of(" \t", at);
        if (start == std::string::npos) break;
        size_t stop = words.find_first_of(" \t", start);
        if (stop == std::string::npos) stop = words.size();
        const int64_t bit = WordBit(words.substr(start, stop - start));
        // One unknown word discards the words before it and switches everything off.
        if (bit == 0) return kOff;
        if (bit == kLog) ReadLogTarget();
        mask |= bit;
        at = stop;
    }
    return mask;
}

int64_t Policy() {
    // Read once per process; later changes to the environment have no effect.
    static const int64_t mask = ReadPolicy();
    return mask;
}

// Travels through the dump's untyped context pointer. The frames for the event callback are
// gathered here, so that it gets the trace as one text, while the log gets a line per frame.
struct StackContext {
    int64_t mask;
    AssertEventCallback callback;
    std::string collected;
};

bool ReportFrame(uint32_t index, const char* line, void* context) {
    auto* stack = static_cast<StackContext*>(context);
    if (index < 2) return true;  // the dump and the handler themselves
    if (stack->mask & kDebug) CopyForDebugger(line);
    if (stack->mask & kLog) WriteAssertLog(line);
    if ((stack->mask & kEvent) && stack->callback) {
        if (!stack->collected.empty()) stack->collected += '\n';
        stack->collected += line;
    }
    return true;
}

// Splits a backtrace_symbols line into columns: "./a(_Z3foov+0x1c) [0x55]" gives the module "./a",
// the function "foo()", the offset "0x1c" and the rest " [0x55]".
std::string FormatFrame(const char* symbol) {
    char line[kFrameLineSize];
    const char* open = std::strrchr(symbol, '(');
    const char* plus = std::strrchr(symbol, '+');
    const char* close = nullptr;
    const char* from = open && plus ? std::max(open, plus) : (open ? open : plus);
    if (from != nullptr) close = std::strrchr(from, ')');
    // Without a usable pair of parentheses the symbol is printed whole, padded to 40 characters.
    if (open == nullptr || close == nullptr || close < open) {
        std::snprintf(line, sizeof line, "%-40s", symbol);
        return line;
    }
    // A '+' counts as the offset mark only between the parentheses; one in the module's path is
    // ignored.
    const bool has_offset = plus != nullptr && plus > open && plus < close;
    const std::string module(symbol, open);
    const std::string mangled(open + 1, has_offset ? plus : close);
    const std::string offset = has_offset ? std::string(plus + 1, close) : std::string();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    // Plain C names and empty ones do not demangle and are shown as they stand.
    const char* function = status == 0 && demangled ? demangled : mangled.c_str();
    std::snprintf(line, sizeof line,
                  has_offset ? "%-30s ( %-40s  + %-6s) %s" : "%-30s ( %-40s    %-6s) %s",
                  module.c_str(), function, offset.c_str(), close + 1);
    std::free(demangled);
    return line;
}

}  // namespace

void SetAssertEventCallback(AssertEventCallback callback) { g_event_callback.store(callback); }

AssertEventCallback detail::GetAssertEventCallback() { return g_event_callback.load(); }

void WriteAssertLog(const char* text) {
    FILE* target = g_log_target.load();
    if (target == nullptr) target = stderr;
    std::fprintf(target, "%s\n", text);
    // A file or redirected output is fully buffered, and the abort or the debugger trap that may
    // follow a report would leave it in the buffer.
    std::fflush(target);
}

// The kernel names the tracing process in "TracerPid:", and 0 means none. A failure to open or
// read counts as no debugger, which keeps HandleAssertion from trapping.
bool IsDebuggerAttached() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[1025];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return false;
    buffer[n] = 0;
    const char* tracer = std::strstr(buffer, "TracerPid:");
    return tracer != nullptr && std::atoi(tracer + std::strlen("TracerPid:")) != 0;
}

// Hands the frames to the sink from the innermost outwards until it answers false, and returns its
// last answer; false also means that no trace could be taken.
bool DumpStackTrace(const StackDumpRequest& request) {
    void* addresses[256];
    const int wanted = static_cast<int>(std::min<uint32_t>(request.max_frames, 256));
    const int count = backtrace(addresses, wanted);
    if (count <= 0) return false;
    char** symbols = backtrace_symbols(addresses, count);
    if (symbols == nullptr) return false;
    bool answer = true;
    for (int i = 0; i < count && answer; ++i)
        answer = request.sink(static_cast<uint32_t>(i), FormatFrame(symbols[i]).c_str(),
                              request.context);
    // backtrace_symbols returns the array and its texts in one block, so a single free releases
    // them all.
    std::free(symbols);
    return answer;
}

// The result is false when reporting is off or when execution resumes after the trap, and true
// otherwise.
bool HandleAssertion(const char* expression, const char*, unsigned, const char* report) {
    const int64_t mask = Policy();
    if (mask == kOff) return false;
    // Loaded once, so that the report and its trace reach the same callback even if another thread
    // replaces it meanwhile.
    const AssertEventCallback callback = g_event_callback.load();
    if (report != nullptr) {
        if (mask & kDebug) CopyForDebugger(report);
        if (mask & kLog) WriteAssertLog(report);
        if ((mask & kEvent) && callback) callback(kEventLevel, kEventFacility, kEventCode, report);
    }
    // A trace needs somewhere to go: the stack bit alone prints nothing.
    if ((mask & kStack) && (mask & (kDebug | kLog | kEvent))) {
        StackContext context{mask, callback, std::string()};
        context.collected.reserve(1024);
        DumpStackTrace(StackDumpRequest{kMaxFrames, ReportFrame, &context});
        if ((mask & kEvent) && callback)
            callback(kEventLevel, kEventFacility, kEventCode, context.collected.c_str());
    }
    // The message-box bit leads to the trap only with an expression, so AssertPerrorFail, which
    // passes null, traps on the break bit alone.
    if (((mask & kMsgBox) && expression != nullptr) || (mask & kBreak)) {
        // Without a debugger the trap signal would end the process, so the code goes on to the
        // abort bit instead.
        if (IsDebuggerAttached()) {
            __asm__ volatile("int3");
            return false;
        }
    }
    if (mask & kAbort) std::abort();
    return true;
}

bool SafeAssert(const char* expression, const char* file, unsigned line) {
    char report[kReportSize];
    const int n = std::snprintf(report, sizeof report, "Assertion failed: %s, file %s, line %d",
                                expression, file, static_cast<int>(line));
    // A long text is cut at 539 characters and still terminated. A formatting failure passes null,
    // which drops the report but not the stack trace.
    return HandleAssertion(expression, file, line, n < 0 ? nullptr : report);
}

// Gives, for example, "prog: a.cpp:12: int f(): Assertion `x > 0' failed."; a null function leaves
// out both the name and its colon.
void AssertFail(const char* expression, const char* file, unsigned line, const char* function) {
    char report[kLibcReportSize];
    const int n = std::snprintf(report, sizeof report, "%s: %s:%u: %s%sAssertion `%s' failed.",
                                GetProgramName().c_str(), file, line, function ? function : "",
                                function ? ": " : "", expression);
    HandleAssertion(expression, file, line, n < 0 ? nullptr : report);
}

void AssertPerrorFail(int error_number, const char* file, unsigned line, const char* function) {
    char reason[256];
    // This form of strerror_r returns the text and may leave the buffer unused, so the returned
    // pointer is what gets printed.
    const char* text = strerror_r(error_number, reason, sizeof reason);
    char report[kLibcReportSize];
    const int n = std::snprintf(report, sizeof report, "%s: %s:%u: %s%sUnexpected error: %s.",
                                GetProgramName().c_str(), file, line, function ? function : "",
                                function ? ": " : "", text);
    HandleAssertion(nullptr, file, line, n < 0 ? nullptr : report);
}

}  // namespace Common

/*
 * Turns a start time counted in clock ticks since boot into wall-clock time, by reading both
 * clocks and going back from now by the process's age. A failure at any step answers false and
 * leaves `start` unwritten.
 */
#include "schedule/linux/lib/process_start_time.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "schedule/linux/lib/scheduler_descriptor.h"

namespace {

// The fields after the command's name, which is in parentheses and may hold blanks and
// parentheses itself: the state is the first of them, the start time the 20th.
constexpr int kStartTimeField = 20;

int64_t Nanoseconds(const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

bool GetProcessStartTime(uint32_t pid, timespec& start) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    OwnedDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    if (file.get() < 0 || ReadToEnd(file.get(), text) != 0) return false;
    size_t at = text.rfind(')');
    if (at == std::string::npos) return false;
    for (int field = 0; field < kStartTimeField; ++field) {
        // The first pass goes from the parenthesis to the blank before field 1, so the 20th ends
        // on the blank before field 20.
        at = text.find(' ', at + 1);
        if (at == std::string::npos) return false;
    }
    char* end = nullptr;
    const unsigned long long ticks = std::strtoull(text.c_str() + at + 1, &end, 10);
    const long per_second = sysconf(_SC_CLK_TCK);
    if (end == text.c_str() + at + 1 || per_second <= 0) return false;
    timespec boot_now{}, real_now{};
    if (clock_gettime(CLOCK_BOOTTIME, &boot_now) != 0 ||
        clock_gettime(CLOCK_REALTIME, &real_now) != 0)
        return false;
    // Whole seconds and left-over ticks are scaled apart to keep the products small: at 100 ticks
    // a second, 12345 ticks give 123 s and 450000000 ns.
    const int64_t since_boot = static_cast<int64_t>(ticks / per_second) * 1000000000 +
                               static_cast<int64_t>(ticks % per_second) * 1000000000 / per_second;
    // The clocks are read one after the other, so two calls for one process can differ slightly;
    // compare results with some tolerance.
    const int64_t started = Nanoseconds(real_now) - (Nanoseconds(boot_now) - since_boot);
    start.tv_sec = static_cast<time_t>(started / 1000000000);
    start.tv_nsec = static_cast<long>(started % 1000000000);
    return true;
}

// Runs one assertion report under the environment the test gives, then prints what it returned.
//   assert_helper safe <expression> | libc <expression> | perror <errno> [event]
//   assert_helper exec <program> <arguments>...: one report, then the program replaces the helper
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/common/safe_assert.h"

namespace {

void PrintEvent(int32_t level, int32_t facility, int32_t code, const char* text) {
    std::printf("event %d %d %d [%s]\n", level, facility, code, text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    if (std::strcmp(argv[1], "exec") == 0) {
        Common::SafeAssert("x == 1", "core/common/sample", 42);
        std::fflush(nullptr);
        execv(argv[2], argv + 2);
        return 3;
    }
    if (argc > 3 && std::strcmp(argv[3], "event") == 0) Common::SetAssertEventCallback(PrintEvent);
    bool result = true;
    if (std::strcmp(argv[1], "safe") == 0) {
        result = Common::SafeAssert(argv[2], "core/common/sample", 42);
    } else if (std::strcmp(argv[1], "libc") == 0) {
        Common::AssertFail(argv[2], "core/common/sample.cpp", 7, "Run");
    } else if (std::strcmp(argv[1], "perror") == 0) {
        Common::AssertPerrorFail(std::atoi(argv[2]), "core/common/sample.cpp", 8, nullptr);
    } else {
        return 2;
    }
    std::printf("returned %d\n", result ? 1 : 0);
    return 0;
}

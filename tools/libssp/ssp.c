/* The stack-protector library that the resource archive carries as "libssp.so.0", for programs
 * built against a separate libssp: it reports a smashed stack or a failed buffer check the way
 * the C library does and ends the program. Built without the protector itself. */
#include <stdlib.h>
#include <unistd.h>

static void Report(const char* text, size_t length) {
    ssize_t written = write(STDERR_FILENO, text, length);
    (void)written;
    abort();
}

void __stack_chk_fail(void) {
    static const char kText[] = "*** stack smashing detected ***: terminated\n";
    Report(kText, sizeof kText - 1);
}

void __chk_fail(void) {
    static const char kText[] = "*** buffer overflow detected ***: terminated\n";
    Report(kText, sizeof kText - 1);
}

/*
 * Makes an unnamed temporary file, swaps two descriptors so that output can land in it, and reads
 * it back as text. A caller creates the file, swaps, runs its command, swaps back with the same
 * arguments and then reads.
 */
#include "linux_install/engine/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/common/messages.h"
#include "enterprise/common/strings/placeholders.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/installer_errors.h"

namespace {

constexpr uint32_t kFailedToCreateTempFile = 443;

}  // namespace

void ThrowTempCreateFailure(const std::string& path, int error_number) {
    const std::string text = Common::FormatPlaceholders(
        ConvertMessage(Common::GetMessageText(kFailedToCreateTempFile), 0),
        {path, strerror(error_number)});
    FatalError error;
    // The text goes in as an argument, so a percent sign in the path is not read as a format.
    error.Format("%s", text.c_str());
    throw error;
}

FILE* CreateTempFile() {
    std::string path = MakeTempFilePath("mvsetup.XXXXXX");
    // mkostemp writes the final name over the X's in place, so the path must be writable;
    // afterwards it names the real file.
    const int fd = mkostemp(&path[0], O_CLOEXEC);
    if (fd < 0) ThrowTempCreateFailure(path, errno);
    FILE* file = fdopen(fd, "w+");
    if (file == nullptr) {
        // Saved first, because unlink and close may change errno.
        const int error_number = errno;
        unlink(path.c_str());
        close(fd);
        ThrowTempCreateFailure(path, error_number);
    }
    unlink(path.c_str());
    return file;
}

std::string ReadFileTrimmed(FILE* file) {
    rewind(file);
    std::string text;
    // getline allocates and enlarges this buffer, reusing it for each line, so one free after the
    // loop is enough.
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, file)) >= 0) {
        ssize_t start = 0;
        while (start < length && isblank(static_cast<unsigned char>(line[start]))) ++start;
        text.append(line + start, static_cast<size_t>(length - start));
        text += '\n';
    }
    free(line);
    return text;
}

int RedirectStderrToFile(int a, int b) {
    // The duplicate keeps the old target of a while a is overwritten; b then receives it.
    // Close-on-exec keeps the duplicate itself out of started programs, while dup2 leaves that
    // flag clear on its target.
    const int held = fcntl(a, F_DUPFD_CLOEXEC, 0);
    if (held < 0) return -1;
    dup2(b, a);
    dup2(held, b);
    return close(held);
}

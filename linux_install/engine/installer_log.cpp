/*
 * Writes log lines to a stream that the caller supplies and keeps owning. The level methods pass
 * their arguments to Write, which builds the whole line in memory under the lock and hands it to
 * Put; WriteRaw and AppendFile write bytes under the same lock without a stamp. File and level are
 * touched only while g_lock is held. The lock is not recursive, so code that holds it must not
 * call a public method.
 */
#include "linux_install/engine/installer_log.h"

#include <ctime>
#include <mutex>
#include <string>

#include "core/common/error_text.h"
#include "core/file/unix/file_name.h"
#include "linux_install/engine/format_text.h"

namespace {

// Constant-initialised, so that static initialisers may log (their lines are dropped).
std::mutex g_lock;
FILE* g_file = nullptr;
int g_level = InstallerLog::kInfo;

// Reads both globals, so the caller must hold g_lock. At level 2 a warning (1) passes and a debug
// line (3) is dropped.
bool Passes(int level) { return g_file != nullptr && g_level >= level; }

void Put(const std::string& bytes) {
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), g_file);
    fflush(g_file);
}

void WriteLine(int level, const char* format, va_list args) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!Passes(level)) return;
    const time_t now = time(nullptr);
    struct tm local {};
    char stamp[128] = "";
    // When the local time cannot be had, the stamp stays empty and the line starts with the colon.
    if (localtime_r(&now, &local) != nullptr) strftime(stamp, sizeof stamp, "%FT%T%z", &local);
    std::string line = stamp;
    line += ':';
    if (!AppendFormatted(line, format, args)) return;
    line += '\n';
    Put(line);
}

}  // namespace

void InstallerLog::SetFile(FILE* file) noexcept {
    std::lock_guard<std::mutex> hold(g_lock);
    // setvbuf has to come before any other operation on the stream, so the caller passes a freshly
    // opened file.
    if (file != nullptr) setvbuf(file, nullptr, _IONBF, 0);
    g_file = file;
}

void InstallerLog::SetLevel(int level) noexcept {
    std::lock_guard<std::mutex> hold(g_lock);
    g_level = level;
}

int InstallerLog::GetLevel() noexcept {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_level;
}

// The log never throws: a line that cannot be built (no memory) is dropped.
void InstallerLog::Write(int level, const char* format, va_list args) noexcept {
    try {
        WriteLine(level, format, args);
    } catch (...) {
    }
}

void InstallerLog::Error(const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    Write(kError, format, args);
    va_end(args);
}

void InstallerLog::Warning(const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    Write(kWarning, format, args);
    va_end(args);
}

void InstallerLog::Info(const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    Write(kInfo, format, args);
    va_end(args);
}

void InstallerLog::Debug(const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    Write(kDebug, format, args);
    va_end(args);
}

void InstallerLog::WriteRaw(int level, const void* bytes, size_t length) noexcept {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!Passes(level)) return;
    if (length != 0) fwrite(bytes, 1, length, g_file);
    fflush(g_file);
}

void InstallerLog::AppendFile(int level, FILE* stream) noexcept {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!Passes(level) || stream == nullptr) return;
    rewind(stream);
    char block[4096];
    size_t count;
    while ((count = fread(block, 1, sizeof block, stream)) != 0) fwrite(block, 1, count, g_file);
    fflush(g_file);
}

void InstallerLog::LogError(const Common::Error& error) noexcept {
    try {
        // Building the text may throw, hence the try. The text goes in as a %s argument, so
        // percent signs in it stay literal; WriteLine adds its own line feed, which leaves an
        // empty line after the entry.
        const std::string text = Common::FileNameToSystem(Common::GetErrorText(error).c_str());
        Error("Error:\n%s\n", text.c_str());
    } catch (...) {
    }
}

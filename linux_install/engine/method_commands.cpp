/*
 * Runs command lines for the install methods and keeps the settings they read. Both runners report
 * the command to the observer before starting it, so a test sees it even when it then fails.
 * Settings and observer are function-local statics, made on first use.
 */
#include "linux_install/engine/method_commands.h"

#include <cstdarg>
#include <cstdlib>
#include <utility>

#include "core/linex/create_process.h"
#include "linux_install/engine/format_text.h"

namespace {

Engine::detail::RpmMethodSettings& Settings() {
    static Engine::detail::RpmMethodSettings settings;
    return settings;
}

std::function<void(const std::string&)>& Observer() {
    static std::function<void(const std::string&)> observer;
    return observer;
}

}  // namespace

namespace Engine::detail {

void SetRpmMethodSettingsForTesting(const RpmMethodSettings* settings) {
    Settings() = settings != nullptr ? *settings : RpmMethodSettings();
}

void SetCommandObserverForTesting(std::function<void(const std::string&)> observer) {
    Observer() = std::move(observer);
}

}  // namespace Engine::detail

const Engine::detail::RpmMethodSettings& RpmMethodSettings() { return Settings(); }

void NoteCommand(const std::string& command_line) {
    if (Observer()) Observer()(command_line);
}

bool FormatCommand(std::string& command, size_t limit, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text;
    const bool formatted = AppendFormatted(text, format, args);
    va_end(args);
    // A text of exactly `limit` characters still fits. On failure `command` keeps its old value,
    // since it is assigned only after both checks.
    if (!formatted || text.size() > limit) return false;
    command = std::move(text);
    return true;
}

int RunCommandAndWait(const std::string& command_line) {
    NoteCommand(command_line);
    return LinuxEx::RunProcessAndWait(command_line.c_str());
}

bool SystemSucceeds(const std::string& command_line) {
    NoteCommand(command_line);
    // system() gives -1 when it cannot start a child and a wait status otherwise; only a normal
    // exit with 0 makes that 0.
    return system(command_line.c_str()) == 0;
}

// Message and error boxes with one button.
#include <cstdarg>
#include <string>

#include "linux_install/driver/text_ui.h"
#include "linux_install/driver/text_ui_labels.h"
#include "linux_install/engine/console_message.h"
#include "linux_install/engine/format_text.h"
#include "linux_install/engine/installer_errors.h"

namespace {

// Row limit of the plain message box; the error boxes do not use it.
constexpr int kMessageMaxRows = 6;

// Shared by the error boxes: the content is `text`, `component` or both, and the one not needed is
// null.
void ShowErrorDialog(const char* text, newtComponent component, const char* button) {
    RunSimpleDialog(ConsoleMessage(TextUiLabel::kError), text, nullptr, component, button, nullptr,
                    false);
}

}  // namespace

// Without the text UI the text goes to standard output and the call returns at once, with `button`
// unused.
void ShowMessageBox(const char* text, const char* button) {
    if (!TextUiActive) {
        printf("%s\n", text);
        return;
    }
    RunSimpleDialog(ConsoleMessage(TextUiLabel::kMessage), nullptr, nullptr,
                    CreateReflowedTextbox(text, kMessageMaxRows), button, nullptr, false);
}

void ShowErrorBox(const char* format, ...) {
    std::string text;
    va_list args;
    va_start(args, format);
    AppendFormatted(text, format, args);
    va_end(args);
    // Shortened before the mode is chosen, so that standard error gets the same cut text as the
    // dialog.
    text.resize(Utf8CutLength(text, Error::kMaxDescription));
    if (!TextUiActive) {
        fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    ShowErrorDialog(text.c_str(), nullptr, ConsoleMessage(TextUiLabel::kExit));
}

void ShowErrorWithDetails(const char* text, const char* details, const char* button) {
    if (button == nullptr) button = ConsoleMessage(TextUiLabel::kClose);
    if (!TextUiActive) {
        if (details != nullptr)
            printf("%s\n%s\n", text, details);
        else
            printf("%s\n", text);
        return;
    }
    // Null details leave the dialog with the text alone.
    ShowErrorDialog(text, details != nullptr ? CreateTextboxFromText(details) : nullptr, button);
}

void ShowFileErrorBox(FILE* file) {
    // Called in both modes, so the mode check has to stay below it; without the text UI the
    // returned component goes unused.
    newtComponent box = CreateTextboxFromFile(file);
    if (!TextUiActive) return;
    ShowErrorDialog(nullptr, box, ConsoleMessage(TextUiLabel::kExit));
}

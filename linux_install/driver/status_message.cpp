// The status popup that stays on screen while a step runs.
#include <cstdarg>
#include <string>

#include "linux_install/driver/newt_values.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/engine/format_text.h"

void ShowStatusMessage(int width, int height, const char* title, const char* format, ...) {
    std::string text;
    va_list args;
    va_start(args, format);
    AppendFormatted(text, format, args);
    va_end(args);
    if (!TextUiActive) {
        printf("%s", text.c_str());
        fflush(stdout);
        return;
    }
    newtCenteredWindow(static_cast<unsigned>(width), static_cast<unsigned>(height), title);
    // The form draws the text once; the window keeps it after the form is gone.
    newtComponent form = newtForm(nullptr, nullptr, 0);
    newtComponent box = newtTextbox(1, 1, width - 2, height - 2, Newt::kFlagWrap);
    newtTextboxSetText(box, text.c_str());
    newtFormAddComponent(form, box);
    newtDrawForm(form);
    newtRefresh();
    newtFormDestroy(form);
}

void CloseStatusMessage() {
    if (TextUiActive)
        newtPopWindow();
    else
        printf("Done\n");
}

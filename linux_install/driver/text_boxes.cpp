// Text boxes of the dialogs: reflowed, from a text or a file, and scrolling.
#include <cstdlib>

#include "linux_install/driver/newt_values.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/engine/temp_file.h"

namespace {

constexpr int kReflowWidth = 60;
constexpr int kReflowFlex = 5;
constexpr int kTextboxMaxRows = 6;

// A text box of the given size holding `text`.
newtComponent Textbox(int width, int height, int flags, const char* text) {
    newtComponent box = newtTextbox(-1, -1, width, height, flags);
    newtTextboxSetText(box, text);
    return box;
}

}  // namespace

newtComponent CreateReflowedTextbox(const char* text, int max_rows) {
    int width = 0;
    int height = 0;
    char* reflowed = newtReflowText(const_cast<char*>(text), kReflowWidth, kReflowFlex, kReflowFlex,
                                    &width, &height);
    int flags = Newt::kFlagWrap;
    // The height is the one measured by the reflow, so a text that fits gets a box of just its own
    // height.
    if (max_rows > 0 && height > max_rows) {
        height = max_rows;
        flags |= Newt::kFlagScroll;
    }
    newtComponent box = Textbox(width, height, flags, reflowed);
    // The box holds its own copy, so the buffer that newtReflowText allocated is released here.
    free(reflowed);
    return box;
}

newtComponent CreateTextboxFromText(std::string text) {
    // Written as i + 1 < size() because size() - 1 would wrap around for an empty text. The last
    // break of a run survives: "a\n\n\nb" becomes "a", two blanks, one break, "b".
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\n' && text[i + 1] == '\n') text[i] = ' ';
    }
    if (!TextUiActive) {
        printf("%s", text.c_str());
        return nullptr;
    }
    return CreateReflowedTextbox(text.c_str(), kTextboxMaxRows);
}

newtComponent CreateTextboxFromFile(FILE* file) {
    return CreateTextboxFromText(ReadFileTrimmed(file));
}

newtComponent CreateScrollableTextbox(const char* text, int width, int max_height, int wrap_width,
                                      int scroll_height) {
    const int reflow_width = width - 2;
    // Capped so that the flex passed below never turns negative. With width 70 and wrap_width 60,
    // lines may end between columns 60 and 68; with wrap_width 80, narrowest is 68 and the flex 0.
    const int narrowest = wrap_width < reflow_width ? wrap_width : reflow_width;
    int actual_width = 0;
    int actual_height = 0;
    char* reflowed = newtReflowText(const_cast<char*>(text), reflow_width, reflow_width - narrowest,
                                    0, &actual_width, &actual_height);
    newtComponent box;
    if (actual_height <= max_height) {
        box = Textbox(actual_width, actual_height, 0, reflowed);
    } else {
        const int rows = scroll_height < max_height ? scroll_height : max_height;
        // Takes the original text, not the reflowed one: this box is narrower and wraps the lines
        // itself.
        box = Textbox(narrowest, rows, Newt::kFlagWrap | Newt::kFlagScroll, text);
    }
    free(reflowed);
    return box;
}

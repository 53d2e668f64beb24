// The questions with a text box of their own: a dependency conflict and a long scrolling text.
#include "linux_install/driver/newt_values.h"
#include "linux_install/driver/options.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/driver/text_ui_labels.h"
#include "linux_install/engine/console_message.h"

bool AskDependencyConflict(FILE* file) {
    // Without the text UI the answer comes from nodeps alone, true when it is 0 and false
    // otherwise, and the file is not read.
    if (!TextUiActive) return Options::nodeps == 0;
    return RunSimpleDialog(ConsoleMessage(TextUiLabel::kDependencyConflict),
                           ConsoleMessage(TextUiLabel::kDependencyConflictText),
                           ConsoleMessage(TextUiLabel::kContinueQuestion),
                           CreateTextboxFromFile(file), ConsoleMessage(TextUiLabel::kYes),
                           ConsoleMessage(TextUiLabel::kNo), false);
}

bool AskWithScrollableText(const char* title, const char* text, int focus_first,
                           bool delete_buttons) {
    // An unattended run gets the answer of the first button, and the text is not printed.
    if (!TextUiActive) return true;
    int columns = 0;
    int rows = 0;
    newtGetScreenSize(&columns, &rows);
    // The sizes follow the screen: 80 by 24 gives a width of 77, a height of at most 13, a wrap
    // width of 60 and a scroll height of 18. Multiplying before dividing keeps the integer
    // division from losing the fraction.
    newtComponent box =
        CreateScrollableTextbox(text, columns - 3, rows - 11, columns * 60 / 80, rows * 18 / 24);
    newtComponent first = nullptr;
    newtComponent second = nullptr;
    newtGrid buttons = delete_buttons ? CreateNextCancelButtons(
                                            &first, &second, ConsoleMessage(TextUiLabel::kDelete),
                                            ConsoleMessage(TextUiLabel::kDoNotDelete))
                                      : CreateNextCancelButtons(&first, &second, nullptr, nullptr);
    newtGrid grid = newtCreateGrid(1, 2);
    newtGridSetField(grid, 0, 0, NEWT_GRID_COMPONENT, box, 0, 0, 0, 0, Newt::kAnchorLeft, 0);
    newtGridSetField(grid, 0, 1, NEWT_GRID_SUBGRID, buttons, 0, 1, 0, -1, 0, Newt::kGridFlagGrowX);
    newtComponent form = newtForm(nullptr, nullptr, 0);
    newtGridAddComponentsToForm(grid, form, 1);
    newtGridWrappedWindow(grid, const_cast<char*>(title));
    newtGridFree(grid, 1);
    // The focus is set once the form holds both buttons. Any value of focus_first other than 1
    // selects the second one.
    newtFormSetCurrent(form, focus_first == 1 ? first : second);
    const newtComponent pressed = RunFormUntilButton(form, first, second);
    newtFormDestroy(form);
    newtPopWindow();
    // The button is already destroyed with its form here; the pointers are compared only, not
    // followed.
    return pressed == first;
}

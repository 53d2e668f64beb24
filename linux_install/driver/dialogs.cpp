// The general dialog and the two-button questions built on it.
#include "linux_install/driver/newt_values.h"
#include "linux_install/driver/newt_variadic.h"
#include "linux_install/driver/text_ui.h"

namespace {

// From top to bottom: the text, the component or subgrid, the second text, the buttons.
constexpr int kDialogRows = 4;

void Place(newtGrid grid, int row, newtGridElement type, void* value, int pad_top, int anchor,
           int flags) {
    newtGridSetField(grid, 0, row, type, value, 0, pad_top, 0, 0, anchor, flags);
}

}  // namespace

// Hot keys and exits through other components run the form again, so only one of the two buttons
// ends the loop. The window and the form are left for the caller to remove.
newtComponent RunFormUntilButton(newtComponent form, newtComponent first, newtComponent second) {
    for (;;) {
        newtExitStruct exit{};
        newtFormRun(form, &exit);
        if (exit.reason != newtExitStruct::NEWT_EXIT_COMPONENT) continue;
        if (exit.u.co == first || (second != nullptr && exit.u.co == second)) return exit.u.co;
    }
}

// A component takes row 1 before a subgrid when both are given. The result is true only for the
// second button, so a dialog with one button returns false.
bool RunDialog(const char* title, const char* text, const char* text2, newtComponent component,
               newtGrid subgrid, const char* button1, const char* button2, bool focus_second,
               newtComponent focus, newtComponent form) {
    // A form passed in stays the caller's and survives the dialog, so its components can still be
    // read afterwards; only a form created here is destroyed, together with its components.
    const bool own_form = form == nullptr;
    if (own_form) form = newtForm(nullptr, nullptr, 0);
    newtGrid grid = newtCreateGrid(1, kDialogRows);
    if (text != nullptr)
        Place(grid, 0, NEWT_GRID_COMPONENT, CreateReflowedTextbox(text, 0), 0, Newt::kAnchorLeft,
              0);
    if (component != nullptr)
        Place(grid, 1, NEWT_GRID_COMPONENT, component, 1, 0, 0);
    else if (subgrid != nullptr)
        Place(grid, 1, NEWT_GRID_SUBGRID, subgrid, 1, Newt::kAnchorLeft, 0);
    if (text2 != nullptr)
        Place(grid, 2, NEWT_GRID_COMPONENT, CreateReflowedTextbox(text2, 0), 1, Newt::kAnchorLeft,
              0);

    newtComponent first = nullptr;
    newtComponent second = nullptr;
    char* const label1 = const_cast<char*>(button1);
    char* const label2 = const_cast<char*>(button2);
    // The null ends newtButtonBar's variable argument list. With one button `second` stays null,
    // which the code below takes as "no second button".
    newtGrid buttons = button2 != nullptr ? newtButtonBar(label1, &first, label2, &second, nullptr)
                                          : newtButtonBar(label1, &first, nullptr);
    Place(grid, 3, NEWT_GRID_SUBGRID, buttons, 1, 0, Newt::kGridFlagGrowX);

    newtGridWrappedWindow(grid, const_cast<char*>(title));
    newtGridAddComponentsToForm(grid, form, 1);
    // Frees nested grids too, including the caller's subgrid, which must not be used after this.
    // The components live on in the form.
    newtGridFree(grid, 1);
    // An explicit focus wins, then the second button if asked for and present, otherwise the
    // first.
    if (focus == nullptr) focus = focus_second && second != nullptr ? second : first;
    newtFormSetCurrent(form, focus);

    const newtComponent pressed = RunFormUntilButton(form, first, second);
    if (own_form) newtFormDestroy(form);
    newtPopWindow();
    // Only the pointer values are compared, since the buttons may already be destroyed with the
    // form.
    return second != nullptr && pressed == second;
}

bool RunSimpleDialog(const char* title, const char* text, const char* text2,
                     newtComponent component, const char* button1, const char* button2,
                     bool focus_second) {
    return RunDialog(title, text, text2, component, nullptr, button1, button2, focus_second,
                     nullptr, nullptr);
}

bool AskUser(const char* title, const char* text, const char* text2, newtComponent component,
             const char* button1, const char* button2, bool default_second) {
    // Without the text interface nothing is shown and the default stands as the answer: true means
    // the second button.
    if (!TextUiActive) return default_second;
    return RunSimpleDialog(title, text, text2, component, button1, button2, default_second);
}

bool RunDialogWithSubgrid(const char* title, const char* text, const char* text2, newtGrid subgrid,
                          const char* button1, const char* button2, bool default_second,
                          newtComponent focus, newtComponent form) {
    if (!TextUiActive) return default_second;
    return RunDialog(title, text, text2, nullptr, subgrid, button1, button2, default_second, focus,
                     form);
}

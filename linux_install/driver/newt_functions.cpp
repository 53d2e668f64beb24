/*
 * Carries the installer's newt calls over to the library loaded at run time. Each function hands
 * its arguments unchanged to VELTRAN_FORWARD under its own name, and the symbol is looked up by
 * that name on the first call, in the order the libraries were loaded. So the libraries must be
 * loaded before anything here is called, and a name that none of them has ends the process. With C
 * linkage and lookup by name, neither compiler nor linker notices a signature that differs from
 * newt's, so parameter types must match exactly.
 */
#include "linux_install/driver/newt_functions.h"

#include "linux_install/driver/bound_symbols.h"

extern "C" {

// Has to run before the other screen calls, since it sets up the terminal; newtFinished restores
// it.
int newtInit(void) { VELTRAN_FORWARD(newtInit); }
// May run as an exit handler; if its symbol is missing then, ResolveSymbol leaves through _exit
// instead of entering exit again.
int newtFinished(void) { VELTRAN_FORWARD(newtFinished); }
void newtCls(void) { VELTRAN_FORWARD(newtCls); }
int newtCenteredWindow(unsigned int width, unsigned int height, const char* title) {
    VELTRAN_FORWARD(newtCenteredWindow, width, height, title);
}
char newtCheckboxGetValue(newtComponent co) { VELTRAN_FORWARD(newtCheckboxGetValue, co); }
void newtPopWindow(void) { VELTRAN_FORWARD(newtPopWindow); }
// Drawing calls fill slang's screen buffer; this brings the buffer to the terminal. A window that
// is drawn without running its form needs it to become visible.
void newtRefresh(void) { VELTRAN_FORWARD(newtRefresh); }
void newtPushHelpLine(const char* text) { VELTRAN_FORWARD(newtPushHelpLine, text); }
// Negative positions count from the right or bottom edge, so row -1 is the last line.
void newtDrawRootText(int col, int row, const char* text) {
    VELTRAN_FORWARD(newtDrawRootText, col, row, text);
}
newtComponent newtButton(int left, int top, const char* text) {
    VELTRAN_FORWARD(newtButton, left, top, text);
}
// `seq` lists the states the box steps through, a null one meaning blank and star. A non-null
// `result` is written as the state changes, so it must outlive the component.
newtComponent newtCheckbox(int left, int top, const char* text, char def_value, const char* seq,
                           char* result) {
    VELTRAN_FORWARD(newtCheckbox, left, top, text, def_value, seq, result);
}
newtComponent newtLabel(int left, int top, const char* text) {
    VELTRAN_FORWARD(newtLabel, left, top, text);
}
void newtLabelSetText(newtComponent co, const char* text) {
    VELTRAN_FORWARD(newtLabelSetText, co, text);
}
newtComponent newtVerticalScrollbar(int left, int top, int height, int normal_colorset,
                                    int thumb_colorset) {
    VELTRAN_FORWARD(newtVerticalScrollbar, left, top, height, normal_colorset, thumb_colorset);
}
newtComponent newtTextboxReflowed(int left, int top, char* text, int width, int flex_down,
                                  int flex_up, int flags) {
    VELTRAN_FORWARD(newtTextboxReflowed, left, top, text, width, flex_down, flex_up, flags);
}
newtComponent newtTextbox(int left, int top, int width, int height, int flags) {
    VELTRAN_FORWARD(newtTextbox, left, top, width, height, flags);
}
void newtTextboxSetText(newtComponent co, const char* text) {
    VELTRAN_FORWARD(newtTextboxSetText, co, text);
}
// Returns a newly allocated string that the caller must free; the two out parameters receive the
// size of the wrapped text.
char* newtReflowText(char* text, int width, int flex_down, int flex_up, int* actual_width,
                     int* actual_height) {
    VELTRAN_FORWARD(newtReflowText, text, width, flex_down, flex_up, actual_width, actual_height);
}
newtComponent newtForm(newtComponent vert_bar, void* help_tag, int flags) {
    VELTRAN_FORWARD(newtForm, vert_bar, help_tag, flags);
}
newtComponent newtFormGetCurrent(newtComponent co) { VELTRAN_FORWARD(newtFormGetCurrent, co); }
void newtFormSetBackground(newtComponent co, int color) {
    VELTRAN_FORWARD(newtFormSetBackground, co, color);
}
void newtFormSetCurrent(newtComponent co, newtComponent subco) {
    VELTRAN_FORWARD(newtFormSetCurrent, co, subco);
}
void newtFormAddComponent(newtComponent form, newtComponent co) {
    VELTRAN_FORWARD(newtFormAddComponent, form, co);
}
void newtFormSetHeight(newtComponent co, int height) {
    VELTRAN_FORWARD(newtFormSetHeight, co, height);
}
void newtFormSetWidth(newtComponent co, int width) { VELTRAN_FORWARD(newtFormSetWidth, co, width); }
// Returns just the component that ended the form; newtFormRun is needed to tell a timer or a
// descriptor from a key.
newtComponent newtRunForm(newtComponent form) { VELTRAN_FORWARD(newtRunForm, form); }
// Fills `es`: `reason` tells which union member is valid, `key` for a hot key, `co` for a
// component, `watch` for a descriptor.
void newtFormRun(newtComponent co, struct newtExitStruct* es) {
    VELTRAN_FORWARD(newtFormRun, co, es);
}
void newtDrawForm(newtComponent form) { VELTRAN_FORWARD(newtDrawForm, form); }
void newtFormAddHotKey(newtComponent co, int key) { VELTRAN_FORWARD(newtFormAddHotKey, co, key); }
// `result_ptr` receives the address of the entry's own buffer, not a copy, so the text must be
// copied before the form is destroyed.
newtComponent newtEntry(int left, int top, const char* initial_value, int width,
                        const char** result_ptr, int flags) {
    VELTRAN_FORWARD(newtEntry, left, top, initial_value, width, result_ptr, flags);
}
void newtEntrySet(newtComponent co, const char* value, int cursor_at_end) {
    VELTRAN_FORWARD(newtEntrySet, co, value, cursor_at_end);
}
// The filter returns the character to insert, or 0 to drop the key.
void newtEntrySetFilter(newtComponent co, newtEntryFilter filter, void* data) {
    VELTRAN_FORWARD(newtEntrySetFilter, co, filter, data);
}
char* newtEntryGetValue(newtComponent co) { VELTRAN_FORWARD(newtEntryGetValue, co); }
newtComponent newtScale(int left, int top, int width, long long full_value) {
    VELTRAN_FORWARD(newtScale, left, top, width, full_value);
}
// Shown as a share of the scale's `full_value`: 50 of 200 gives 25 percent.
void newtScaleSet(newtComponent co, unsigned long long amount) {
    VELTRAN_FORWARD(newtScaleSet, co, amount);
}
// Destroys the components added to the form as well, so their handles and an entry's text are
// invalid afterwards.
void newtFormDestroy(newtComponent form) { VELTRAN_FORWARD(newtFormDestroy, form); }
// Makes the form return with NEWT_EXIT_TIMER after this time without another exit; 0 turns the
// timer off.
void newtFormSetTimer(newtComponent form, int millisecs) {
    VELTRAN_FORWARD(newtFormSetTimer, form, millisecs);
}
void newtFormWatchFd(newtComponent form, int fd, int fd_flags) {
    VELTRAN_FORWARD(newtFormWatchFd, form, fd, fd_flags);
}
newtGrid newtCreateGrid(int cols, int rows) { VELTRAN_FORWARD(newtCreateGrid, cols, rows); }
// `type` decides how `val` is read, as a component or as a grid; the untyped pointer lets a
// mismatch compile.
void newtGridSetField(newtGrid grid, int col, int row, enum newtGridElement type, void* val,
                      int pad_left, int pad_top, int pad_right, int pad_bottom, int anchor,
                      int flags) {
    VELTRAN_FORWARD(newtGridSetField, grid, col, row, type, val, pad_left, pad_top, pad_right,
                    pad_bottom, anchor, flags);
}
// Frees the layout only, with nested grids if `recurse` is set; the components belong to their
// form.
void newtGridFree(newtGrid grid, int recurse) { VELTRAN_FORWARD(newtGridFree, grid, recurse); }
void newtGridWrappedWindow(newtGrid grid, char* title) {
    VELTRAN_FORWARD(newtGridWrappedWindow, grid, title);
}
void newtGridAddComponentsToForm(newtGrid grid, newtComponent form, int recurse) {
    VELTRAN_FORWARD(newtGridAddComponentsToForm, grid, form, recurse);
}
newtComponent newtCompactButton(int left, int top, const char* text) {
    VELTRAN_FORWARD(newtCompactButton, left, top, text);
}
newtComponent newtListbox(int left, int top, int height, int flags) {
    VELTRAN_FORWARD(newtListbox, left, top, height, flags);
}
// The `data` pointer itself is stored, and newtListboxGetCurrent gives it back, so what it points
// to must live as long as it is used.
int newtListboxAppendEntry(newtComponent co, const char* text, const void* data) {
    VELTRAN_FORWARD(newtListboxAppendEntry, co, text, data);
}
void newtListboxClear(newtComponent co) { VELTRAN_FORWARD(newtListboxClear, co); }
void newtListboxSetWidth(newtComponent co, int width) {
    VELTRAN_FORWARD(newtListboxSetWidth, co, width);
}
void newtListboxSetCurrent(newtComponent co, int num) {
    VELTRAN_FORWARD(newtListboxSetCurrent, co, num);
}
void* newtListboxGetCurrent(newtComponent co) { VELTRAN_FORWARD(newtListboxGetCurrent, co); }
int newtOpenWindow(int left, int top, unsigned int width, unsigned int height, const char* title) {
    VELTRAN_FORWARD(newtOpenWindow, left, top, width, height, title);
}
// `prev_button` links the button into a group; null starts a new group.
newtComponent newtRadiobutton(int left, int top, const char* text, int is_default,
                              newtComponent prev_button) {
    VELTRAN_FORWARD(newtRadiobutton, left, top, text, is_default, prev_button);
}
// Any member of the group will do as the argument.
newtComponent newtRadioGetCurrent(newtComponent set_member) {
    VELTRAN_FORWARD(newtRadioGetCurrent, set_member);
}
// The first call ends the process if no loaded library has this symbol, so it cannot serve to test
// for it.
void reset_alt_charset(void) { VELTRAN_FORWARD(reset_alt_charset); }
void newtGetScreenSize(int* cols, int* rows) { VELTRAN_FORWARD(newtGetScreenSize, cols, rows); }
void newtCheckboxSetValue(newtComponent co, char value) {
    VELTRAN_FORWARD(newtCheckboxSetValue, co, value);
}
void newtCheckboxSetFlags(newtComponent co, int flags, enum newtFlagsSense sense) {
    VELTRAN_FORWARD(newtCheckboxSetFlags, co, flags, sense);
}
void newtEntrySetFlags(newtComponent co, int flags, enum newtFlagsSense sense) {
    VELTRAN_FORWARD(newtEntrySetFlags, co, flags, sense);
}
// A component holds one callback: a second call replaces the first.
void newtComponentAddCallback(newtComponent co, newtCallback f, void* data) {
    VELTRAN_FORWARD(newtComponentAddCallback, co, f, data);
}

}  // extern "C"

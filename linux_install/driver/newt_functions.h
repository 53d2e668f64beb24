// newt's types and functions as the installer calls them. The program is not linked against
// newt: the driver loads newt (with slang) at run time, and each function below forwards to the
// function of the same name in the loaded library, with newt's own signature.
//
// The forwarders have hidden visibility, so that no program exports them: newt's calls into
// itself must reach newt, never these. newtButtonBar, newtGridHCloseStacked and newtWinMessage
// take variable arguments; their forwarders are in newt_variadic.h.
//
// This header includes nothing, and a file that included newt's own header before it (the test
// that these declarations agree with newt's) takes newt's definitions of the types.
#pragma once

struct newtComponent_struct;
typedef struct newtComponent_struct* newtComponent;
struct grid_s;
typedef struct grid_s* newtGrid;
typedef void (*newtCallback)(newtComponent, void*);
typedef int (*newtEntryFilter)(newtComponent entry, void* data, int ch, int cursor);

#ifndef H_NEWT
struct newtExitStruct {
    enum {
        NEWT_EXIT_HOTKEY,
        NEWT_EXIT_COMPONENT,
        NEWT_EXIT_FDREADY,
        NEWT_EXIT_TIMER,
        NEWT_EXIT_ERROR
    } reason;
    union {
        int watch;
        int key;
        newtComponent co;
    } u;
};
enum newtGridElement { NEWT_GRID_EMPTY = 0, NEWT_GRID_COMPONENT, NEWT_GRID_SUBGRID };
enum newtFlagsSense { NEWT_FLAGS_SET, NEWT_FLAGS_RESET, NEWT_FLAGS_TOGGLE };
#endif

#pragma GCC visibility push(hidden)
extern "C" {

int newtInit(void);
int newtFinished(void);
void newtCls(void);
int newtCenteredWindow(unsigned int width, unsigned int height, const char* title);
char newtCheckboxGetValue(newtComponent co);
void newtPopWindow(void);
void newtRefresh(void);
void newtPushHelpLine(const char* text);
void newtDrawRootText(int col, int row, const char* text);
newtComponent newtButton(int left, int top, const char* text);
newtComponent newtCheckbox(int left, int top, const char* text, char def_value, const char* seq,
                           char* result);
newtComponent newtLabel(int left, int top, const char* text);
void newtLabelSetText(newtComponent co, const char* text);
newtComponent newtVerticalScrollbar(int left, int top, int height, int normal_colorset,
                                    int thumb_colorset);
newtComponent newtTextboxReflowed(int left, int top, char* text, int width, int flex_down,
                                  int flex_up, int flags);
newtComponent newtTextbox(int left, int top, int width, int height, int flags);
void newtTextboxSetText(newtComponent co, const char* text);
char* newtReflowText(char* text, int width, int flex_down, int flex_up, int* actual_width,
                     int* actual_height);
newtComponent newtForm(newtComponent vert_bar, void* help_tag, int flags);
newtComponent newtFormGetCurrent(newtComponent co);
void newtFormSetBackground(newtComponent co, int color);
void newtFormSetCurrent(newtComponent co, newtComponent subco);
void newtFormAddComponent(newtComponent form, newtComponent co);
void newtFormSetHeight(newtComponent co, int height);
void newtFormSetWidth(newtComponent co, int width);
newtComponent newtRunForm(newtComponent form);
void newtFormRun(newtComponent co, struct newtExitStruct* es);
void newtDrawForm(newtComponent form);
void newtFormAddHotKey(newtComponent co, int key);
newtComponent newtEntry(int left, int top, const char* initial_value, int width,
                        const char** result_ptr, int flags);
void newtEntrySet(newtComponent co, const char* value, int cursor_at_end);
void newtEntrySetFilter(newtComponent co, newtEntryFilter filter, void* data);
char* newtEntryGetValue(newtComponent co);
newtComponent newtScale(int left, int top, int width, long long full_value);
void newtScaleSet(newtComponent co, unsigned long long amount);
void newtFormDestroy(newtComponent form);
void newtFormSetTimer(newtComponent form, int millisecs);
void newtFormWatchFd(newtComponent form, int fd, int fd_flags);
newtGrid newtCreateGrid(int cols, int rows);
void newtGridSetField(newtGrid grid, int col, int row, enum newtGridElement type, void* val,
                      int pad_left, int pad_top, int pad_right, int pad_bottom, int anchor,
                      int flags);
void newtGridFree(newtGrid grid, int recurse);
void newtGridWrappedWindow(newtGrid grid, char* title);
void newtGridAddComponentsToForm(newtGrid grid, newtComponent form, int recurse);
newtComponent newtCompactButton(int left, int top, const char* text);
newtComponent newtListbox(int left, int top, int height, int flags);
int newtListboxAppendEntry(newtComponent co, const char* text, const void* data);
void newtListboxClear(newtComponent co);
void newtListboxSetWidth(newtComponent co, int width);
void newtListboxSetCurrent(newtComponent co, int num);
void* newtListboxGetCurrent(newtComponent co);
int newtOpenWindow(int left, int top, unsigned int width, unsigned int height, const char* title);
newtComponent newtRadiobutton(int left, int top, const char* text, int is_default,
                              newtComponent prev_button);
newtComponent newtRadioGetCurrent(newtComponent set_member);
// Bound from whichever loaded library has it; newt's copies do not.
void reset_alt_charset(void);
void newtGetScreenSize(int* cols, int* rows);
void newtCheckboxSetValue(newtComponent co, char value);
void newtCheckboxSetFlags(newtComponent co, int flags, enum newtFlagsSense sense);
void newtEntrySetFlags(newtComponent co, int flags, enum newtFlagsSense sense);
void newtComponentAddCallback(newtComponent co, newtCallback f, void* data);

}  // extern "C"
#pragma GCC visibility pop

// The driver's dialogs, progress windows and newt functions that the registration reaches, for
// the registration's fuzz targets (beside engine_services_stub.cpp and
// transaction_services_stub.cpp): the unattended answers, and no screen.
#include "linux_install/driver/registration_services.h"

// Creators hand back null instead of an object, so the setters and destroyers that later receive
// it ignore their arguments. Nothing is kept between calls, so no call order matters. An answer
// reaches the caller through a dialog's default choice or a form's exit reason.
void ShowErrorWithDetails(const char*, const char*, const char*) {}
void ShowMessageBox(const char*, const char*) {}
// The caller's own default decides the outcome: passing true gives true, passing false gives
// false.
bool RunDialogWithSubgrid(const char*, const char*, const char*, newtGrid, const char*, const char*,
                          bool default_second, newtComponent, newtComponent) {
    return default_second;
}
// Neither component pointer is written, so a caller must initialise its variables before reading
// them.
newtGrid CreateNextCancelButtons(newtComponent*, newtComponent*, const char*, const char*) {
    return nullptr;
}
newtComponent CreateScrollableTextbox(const char*, int, int, int, int) { return nullptr; }
ProgressWindow* CreateProgressWindow(const char*, const char*) { return nullptr; }
void SetProgressWindowPercent(ProgressWindow*, unsigned) {}
void DestroyProgressWindow(ProgressWindow*) {}
// Fixed sizes keep layout arithmetic the same on every run, with or without a terminal.
int GetScreenColumns() { return 80; }
int GetScreenRows() { return 24; }
const HttpProxySettings* GetProxyOptions() { return nullptr; }

newtComponent newtForm(newtComponent, void*, int) { return nullptr; }
// Returns at once with an error reason; a loop waiting for a button or timer must also end on it.
// Other members of the struct stay as the caller set them.
void newtFormRun(newtComponent, newtExitStruct* exit) {
    if (exit != nullptr) exit->reason = newtExitStruct::NEWT_EXIT_ERROR;
}
void newtFormWatchFd(newtComponent, int, int) {}
void newtFormSetTimer(newtComponent, int) {}
void newtFormSetCurrent(newtComponent, newtComponent) {}
void newtFormDestroy(newtComponent) {}
newtComponent newtButton(int, int, const char*) { return nullptr; }
newtComponent newtEntry(int, int, const char*, int, const char**, int) { return nullptr; }
char* newtEntryGetValue(newtComponent) { return nullptr; }
newtComponent newtTextboxReflowed(int, int, char*, int, int, int, int) { return nullptr; }
void newtTextboxSetText(newtComponent, const char*) {}
// The two trailing int pointers are left unwritten too.
char* newtReflowText(char*, int, int, int, int*, int*) { return nullptr; }
newtGrid newtCreateGrid(int, int) { return nullptr; }
void newtGridSetField(newtGrid, int, int, newtGridElement, void*, int, int, int, int, int, int) {}
void newtGridAddComponentsToForm(newtGrid, newtComponent, int) {}
void newtGridWrappedWindow(newtGrid, char*) {}
void newtGridFree(newtGrid, int) {}
void newtPopWindow() {}
void newtRefresh() {}

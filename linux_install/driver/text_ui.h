// The text UI toolkit: every window, question, message and progress display of the installer.
// Each operation has two faces: with TextUiActive set it draws with newt; otherwise it prints to
// the console or returns its default answer without asking. The operations that the engine and
// the registration call are declared in engine_services.h and registration_services.h, and
// ShowFileErrorBox in services/run_failure.h. Texts are in the console charset.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "linux_install/driver/registration_services.h"
#include "linux_install/driver/services/run_failure.h"

// --- Building blocks (text UI only) -----------------------------------------------------------

// The general dialog: the text, then `component` or `subgrid` (not both), then text2, then the
// buttons, in a window titled `title`. Runs `form` (null: a form of its own, destroyed at the
// end; the caller's form is left to the caller) until one of the buttons is pressed, with the
// focus on `focus`, else on button2 when `focus_second`, else on button1. True for button2.
bool RunDialog(const char* title, const char* text, const char* text2, newtComponent component,
               newtGrid subgrid, const char* button1, const char* button2, bool focus_second,
               newtComponent focus, newtComponent form);
// RunDialog without subgrid, focus and form.
bool RunSimpleDialog(const char* title, const char* text, const char* text2,
                     newtComponent component, const char* button1, const char* button2,
                     bool focus_second);
// Runs `form` until it ends with `first` or `second` (other exits, such as F12, are ignored);
// returns that button. `second` may be null.
newtComponent RunFormUntilButton(newtComponent form, newtComponent first, newtComponent second);

// A wrapping text box of `text` reflowed to 60 columns (5 more or less). With `max_rows` above 0
// a text of more rows is cut to that height and the box scrolls.
newtComponent CreateReflowedTextbox(const char* text, int max_rows);
// Runs of line breaks shrink to one (a line break followed by another becomes a blank). Text UI:
// a box of at most 6 rows (CreateReflowedTextbox); console: prints the text, returns null.
newtComponent CreateTextboxFromText(std::string text);
// CreateTextboxFromText of the file's text, each line without its leading blanks.
newtComponent CreateTextboxFromFile(FILE* file);

// A caption of `caption_width` columns with a percent label ("  0%") at the right, over a scale
// 60 columns wide that runs to 100.
newtGrid CreateLabeledScale(const char* caption, int caption_width, newtComponent* scale,
                            newtComponent* percent_label);
// Shows `percent` on a scale of CreateLabeledScale and on its label ("%3llu%").
void ShowScalePercent(newtComponent scale, newtComponent percent_label, uint64_t percent);
// A checkbox ("*" when `checked`) beside the text reflowed to `width`; `checkbox` may be null.
newtGrid CreateCheckboxRow(const char* text, int width, bool checked, newtComponent* checkbox);

// --- Messages and questions (both faces) ------------------------------------------------------

// The captured output of the package manager in a box, and the question whether to go on
// ("Dependency Conflict"). True when the installation is to stop; unattended: true unless
// --nodeps.
bool AskDependencyConflict(FILE* file);
// A scrolling text with two buttons ("Delete" and "Do not delete" with `delete_buttons`, else
// "Next >" and "Cancel"); the focus on the first when `focus_first` is 1. True for the first;
// unattended: true.
bool AskWithScrollableText(const char* title, const char* text, int focus_first,
                           bool delete_buttons);

// A popup of `width` x `height` columns showing the formatted text until CloseStatusMessage;
// unattended: the text without a line break.
void ShowStatusMessage(int width, int height, const char* title, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Closes the popup; unattended: "Done" and a line break.
void CloseStatusMessage();

// --- Progress ---------------------------------------------------------------------------------

// The window of a package transaction of `total_bytes`: the package's name, size and summary,
// its progress and the overall progress. Unattended it prints the title, then each package's
// name.
std::unique_ptr<rpmProgress> CreateRealRpmProgress(const char* title, uint64_t total_bytes);

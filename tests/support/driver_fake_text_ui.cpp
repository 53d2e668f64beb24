// The fake's text UI: the dialogs, message boxes, questions, progress displays, the screen size
// and the newt functions, recorded with their texts and answered as the test chose.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "linux_install/engine/temp_file.h"
#include "tests/support/driver_services_fake.h"

namespace test_support {

namespace {

// Takes the next queued answer, or the dialog's default once the queue is empty. With true and
// false queued, the first question gets true, the second false, and later ones their own
// default_second.
bool NextAnswer(bool default_second) {
    FakeDriver& fake = Fake();
    if (fake.answers.empty()) return default_second;
    const bool answer = fake.answers.front();
    fake.answers.pop_front();
    return answer;
}

// Distinct non-null handles that nothing dereferences.
template <typename Handle>
Handle NextHandle() {
    // Each Handle type has a counter of its own, starting at 0x1010 and then 0x1020, so handles
    // differ within a type but may have the same number across types.
    static uintptr_t next = 0x1000;
    next += 16;
    return reinterpret_cast<Handle>(next);
}

// Keeps just the name, in call order; a test can check the sequence of newt calls but not their
// arguments.
void NewtCall(const char* name) { Fake().newt_calls.push_back(name); }

// Tags each event with the display's title, because all displays write to one shared list. The
// destructor records too, which lets a test see when a display was closed relative to other
// events.
class RecordingRpmProgress : public rpmProgress {
public:
    explicit RecordingRpmProgress(const char* title) : title_(FakeText(title)) {}
    ~RecordingRpmProgress() override { Record("destroy"); }

    void StartPackage(uint64_t size, const char* name, const char* summary) override {
        Record("start " + std::to_string(size) + " " + FakeText(name) + " " + FakeText(summary));
    }
    void SetPercent(uint64_t done, uint64_t total) override {
        Record("percent " + std::to_string(done) + " " + std::to_string(total));
    }

private:
    void Record(const std::string& event) { Fake().progress.push_back({title_, event}); }

    std::string title_;
};

}  // namespace

}  // namespace test_support

using test_support::Fake;
using test_support::FakeText;
using test_support::NextAnswer;

bool AskUser(const char* title, const char* text, const char* text2, newtComponent,
             const char* button1, const char* button2, bool default_second) {
    // Recorded before an answer is taken, together with default_second, so a test can tell which
    // default applied when no answer was queued.
    Fake().dialogs.push_back({"AskUser", FakeText(title), FakeText(text), FakeText(text2),
                              FakeText(button1), FakeText(button2), default_second});
    return NextAnswer(default_second);
}

std::unique_ptr<rpmProgress> CreateStatusRpmProgress(const char* title) {
    Fake().status_progress_titles.push_back(FakeText(title));
    return std::make_unique<test_support::RecordingRpmProgress>(title);
}

void newtGetScreenSize(int* columns, int* rows) {
    if (columns != nullptr) *columns = Fake().screen_columns;
    if (rows != nullptr) *rows = Fake().screen_rows;
}

void ShowErrorBox(const char* format, ...) {
    // vsnprintf cuts a longer message to 4,095 characters and the terminating zero.
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Fake().dialogs.push_back({"ShowErrorBox", "Error", text, "", "", "", false});
}

void ShowErrorWithDetails(const char* text, const char* details, const char* button) {
    Fake().dialogs.push_back({"ShowErrorWithDetails", "Error", FakeText(text), FakeText(details),
                              FakeText(button), "", false});
}

void ShowMessageBox(const char* text, const char* button) {
    Fake().dialogs.push_back(
        {"ShowMessageBox", "Message", FakeText(text), "", FakeText(button), "", false});
}

void ShowFileErrorBox(FILE* file) {
    // A null file still records a box, with an empty text.
    Fake().dialogs.push_back(
        {"ShowFileErrorBox", "Error", file ? ReadFileTrimmed(file) : "", "", "", "", false});
}

// Draws from the same answer queue as AskUser, so a test queues the answers in the order in which
// both kinds of dialog appear.
bool RunDialogWithSubgrid(const char* title, const char* text, const char* text2, newtGrid,
                          const char* button1, const char* button2, bool default_second,
                          newtComponent, newtComponent) {
    Fake().dialogs.push_back({"RunDialogWithSubgrid", FakeText(title), FakeText(text),
                              FakeText(text2), FakeText(button1), FakeText(button2),
                              default_second});
    return NextAnswer(default_second);
}

newtGrid CreateNextCancelButtons(newtComponent* next, newtComponent* cancel, const char*,
                                 const char*) {
    test_support::NewtCall("CreateNextCancelButtons");
    // Both buttons are optional results; a null pointer means the caller does not want that
    // handle.
    if (next != nullptr) *next = test_support::NextHandle<newtComponent>();
    if (cancel != nullptr) *cancel = test_support::NextHandle<newtComponent>();
    return test_support::NextHandle<newtGrid>();
}

newtComponent CreateScrollableTextbox(const char*, int, int, int, int) {
    test_support::NewtCall("CreateScrollableTextbox");
    return test_support::NextHandle<newtComponent>();
}

// Carries the title because the later calls receive just the window, while each progress event is
// filed under a title.
struct ProgressWindow {
    std::string title;
};

// The window belongs to the caller until DestroyProgressWindow. Title "Setup" with text "Copying"
// records the event "window Setup Copying" under "Setup".
ProgressWindow* CreateProgressWindow(const char* title, const char* text) {
    Fake().progress.push_back(
        {FakeText(title), "window " + FakeText(title) + " " + FakeText(text)});
    return new ProgressWindow{FakeText(title)};
}

// A null window is ignored; 40 percent is recorded as "window 40".
void SetProgressWindowPercent(ProgressWindow* window, unsigned percent) {
    if (window != nullptr)
        Fake().progress.push_back({window->title, "window " + std::to_string(percent)});
}

void DestroyProgressWindow(ProgressWindow* window) {
    if (window == nullptr) return;
    // Must come before the delete, since the title lives in the window.
    Fake().progress.push_back({window->title, "destroy"});
    delete window;
}

// The same chosen size that newtGetScreenSize reports, so both ways of asking agree.
int GetScreenColumns() { return Fake().screen_columns; }
int GetScreenRows() { return Fake().screen_rows; }

newtComponent newtForm(newtComponent, void*, int) {
    test_support::NewtCall("newtForm");
    return test_support::NextHandle<newtComponent>();
}

// Each run with an exit structure uses up one entry of form_exits. A run with a null exit consumes
// none, so the queued exits stay for the runs that can report them.
void newtFormRun(newtComponent, newtExitStruct* exit) {
    test_support::NewtCall("newtFormRun");
    if (exit == nullptr) return;
    if (Fake().form_exits.empty()) {
        // With no exit queued the run ends with an error reason, so the caller does not read a
        // reason that was never set.
        exit->reason = newtExitStruct::NEWT_EXIT_ERROR;
        return;
    }
    *exit = Fake().form_exits.front();
    Fake().form_exits.pop_front();
}

// What a form run reports comes from form_exits alone: watching a descriptor or setting a timer
// here leaves a name in the list and triggers nothing.
void newtFormWatchFd(newtComponent, int, int) { test_support::NewtCall("newtFormWatchFd"); }
void newtFormSetTimer(newtComponent, int) { test_support::NewtCall("newtFormSetTimer"); }
void newtFormSetCurrent(newtComponent, newtComponent) {
    test_support::NewtCall("newtFormSetCurrent");
}
void newtFormDestroy(newtComponent) { test_support::NewtCall("newtFormDestroy"); }

newtComponent newtButton(int, int, const char*) {
    test_support::NewtCall("newtButton");
    return test_support::NextHandle<newtComponent>();
}

newtComponent newtEntry(int, int, const char* initial_value, int, const char** result, int) {
    test_support::NewtCall("newtEntry");
    Fake().entry_initial_values.push_back(FakeText(initial_value));
    // Hands back the caller's own pointer, not a copy, so the result is valid as long as the
    // initial value is.
    if (result != nullptr) *result = initial_value;
    return test_support::NextHandle<newtComponent>();
}

char* newtEntryGetValue(newtComponent) {
    test_support::NewtCall("newtEntryGetValue");
    // Static so that the returned pointer outlives the call; the next call overwrites the text, so
    // a caller that needs two values must copy the first.
    static std::string value;
    value.clear();
    // With no value queued the entry reads as an empty string, never as null.
    if (!Fake().entry_values.empty()) {
        value = Fake().entry_values.front();
        Fake().entry_values.pop_front();
    }
    return value.data();
}

newtComponent newtTextboxReflowed(int, int, char*, int, int, int, int) {
    test_support::NewtCall("newtTextboxReflowed");
    return test_support::NextHandle<newtComponent>();
}

// The new text is dropped, so a test cannot read a textbox back.
void newtTextboxSetText(newtComponent, const char*) {
    test_support::NewtCall("newtTextboxSetText");
}

// The text unchanged, one line per line of it; the caller frees it, as newt's.
char* newtReflowText(char* text, int width, int, int, int* actual_width, int* actual_height) {
    test_support::NewtCall("newtReflowText");
    // Reports the requested width even when a line is longer or shorter, as nothing is wrapped.
    if (actual_width != nullptr) *actual_width = width;
    if (actual_height != nullptr) {
        *actual_height = 1;
        // Counts newlines on top of the initial 1: "a\nb" gives 2, and so does "a\n", whose last
        // line is empty.
        for (const char* p = text; *p != 0; ++p) *actual_height += *p == '\n';
    }
    return strdup(text);
}

newtGrid newtCreateGrid(int, int) {
    test_support::NewtCall("newtCreateGrid");
    return test_support::NextHandle<newtGrid>();
}

// Neither the position nor the element is kept, so a grid's layout cannot be checked, just that
// fields were set.
void newtGridSetField(newtGrid, int, int, newtGridElement, void*, int, int, int, int, int, int) {
    test_support::NewtCall("newtGridSetField");
}

void newtGridAddComponentsToForm(newtGrid, newtComponent, int) {
    test_support::NewtCall("newtGridAddComponentsToForm");
}

void newtGridWrappedWindow(newtGrid, char*) { test_support::NewtCall("newtGridWrappedWindow"); }
void newtGridFree(newtGrid, int) { test_support::NewtCall("newtGridFree"); }
void newtPopWindow() { test_support::NewtCall("newtPopWindow"); }
void newtRefresh() { test_support::NewtCall("newtRefresh"); }

// A window with a text and a percentage scale, for steps that report their progress.
#include "linux_install/driver/newt_values.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/driver/text_ui_labels.h"
#include "linux_install/engine/console_message.h"

struct ProgressWindow {
    newtComponent form = nullptr;
    newtComponent scale = nullptr;
    newtComponent label = nullptr;
    // The highest percentage drawn so far. It starts at 0, so a first report of 0 draws nothing.
    unsigned last = 0;
};

namespace {

constexpr int kTextColumns = 58;
constexpr int kTextRows = 2;
constexpr int kTextPadding = 3;
constexpr unsigned kFullPercent = 100;

}  // namespace

ProgressWindow* CreateProgressWindow(const char* title, const char* text) {
    // The null returned here is a valid handle: the other two functions ignore it, so callers need
    // no test of their own.
    if (!TextUiActive) {
        printf("%s\n", title);
        return nullptr;
    }
    auto* window = new ProgressWindow;
    newtComponent box = newtTextbox(-1, -1, kTextColumns, kTextRows, Newt::kFlagWrap);
    newtTextboxSetText(box, text);
    const char* caption = ConsoleMessage(TextUiLabel::kProgressStatus);
    newtGrid scale =
        CreateLabeledScale(caption, GetDisplayWidth(caption, -1), &window->scale, &window->label);
    newtGrid grid = newtCreateGrid(1, 3);
    newtGridSetField(grid, 0, 1, NEWT_GRID_COMPONENT, box, kTextPadding, 0, kTextPadding, 0,
                     Newt::kAnchorLeft, Newt::kGridFlagGrowY);
    newtGridSetField(grid, 0, 2, NEWT_GRID_SUBGRID, scale, 0, 1, 0, 0, 0, 0);
    newtGridWrappedWindow(grid, const_cast<char*>(title));
    // The form must collect the components before the grid is freed. Freeing the grid, with its
    // subgrid, drops the layout alone; the components then belong to the form.
    window->form = newtForm(nullptr, nullptr, 0);
    newtGridAddComponentsToForm(grid, window->form, 1);
    newtGridFree(grid, 1);
    // The form is drawn but not run, so the call returns at once and the caller's work goes on.
    newtDrawForm(window->form);
    newtRefresh();
    return window;
}

void SetProgressWindowPercent(ProgressWindow* window, unsigned percent) {
    if (!TextUiActive || window == nullptr) return;
    if (percent > kFullPercent) percent = kFullPercent;
    // The scale never moves back: after 40 a report of 35 is ignored, and 250 is drawn as 100.
    if (percent <= window->last) return;
    ShowScalePercent(window->scale, window->label, percent);
    newtRefresh();
    window->last = percent;
}

void DestroyProgressWindow(ProgressWindow* window) {
    if (!TextUiActive || window == nullptr) return;
    // Destroying the form frees the scale and label with it, so neither pointer may be used
    // afterwards.
    newtFormDestroy(window->form);
    newtPopWindow();
    delete window;
}

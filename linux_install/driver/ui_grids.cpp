// Grids of the dialogs: the button row, the labelled percentage scale and the checkbox row.
#include <cstdio>

#include "core/common/safe_assert.h"
#include "linux_install/driver/newt_values.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/driver/text_ui_labels.h"
#include "linux_install/engine/console_message.h"

namespace {

constexpr char kSource[] = "linux_install/driver/ui_grids";
constexpr int kScaleWidth = 60;
constexpr int kScaleFullValue = 100;
// The caption and its padding take the columns of the scale left of the percent label.
constexpr int kCaptionColumns = 56;
constexpr int kButtonGap = 2;

// Shortens newtGridSetField for this file; the bottom padding, which no grid here uses, is fixed
// at 0.
void Set(newtGrid grid, int column, int row, newtGridElement type, void* value, int pad_left,
         int pad_top, int pad_right, int anchor, int flags) {
    newtGridSetField(grid, column, row, type, value, pad_left, pad_top, pad_right, 0, anchor,
                     flags);
}

}  // namespace

// Builds the buttons in a grid of their own and nests it in a row that pushes them to the right.
// Without `cancel` the row has one button. A null label selects the catalog's text.
newtGrid CreateNextCancelButtons(newtComponent* next, newtComponent* cancel, const char* next_label,
                                 const char* cancel_label) {
    newtComponent unused = nullptr;
    if (next == nullptr) {
        // After the assertion a local variable takes the button, so the row is still built
        // completely, though the caller has no handle to compare with.
        Common::SafeAssert("next", kSource, __LINE__);
        next = &unused;
    }
    *next =
        newtButton(-1, -1, next_label != nullptr ? next_label : ConsoleMessage(TextUiLabel::kNext));
    newtGrid buttons;
    if (cancel != nullptr) {
        *cancel = newtButton(
            -1, -1, cancel_label != nullptr ? cancel_label : ConsoleMessage(TextUiLabel::kCancel));
        buttons = newtCreateGrid(2, 1);
        Set(buttons, 0, 0, NEWT_GRID_COMPONENT, *next, 0, 0, 0, 0, 0);
        Set(buttons, 1, 0, NEWT_GRID_COMPONENT, *cancel, kButtonGap, 0, 0, 0, 0);
    } else {
        buttons = newtCreateGrid(1, 1);
        Set(buttons, 0, 0, NEWT_GRID_COMPONENT, *next, 0, 0, 0, 0, 0);
    }
    newtGrid row = newtCreateGrid(2, 1);
    // The empty label is the cell that grows: it takes up the spare width of the window and so
    // keeps the buttons at the right edge.
    Set(row, 0, 0, NEWT_GRID_COMPONENT, newtLabel(-1, -1, ""), 0, 0, 0, Newt::kAnchorRight,
        Newt::kGridFlagGrowX);
    Set(row, 1, 0, NEWT_GRID_SUBGRID, buttons, 0, 0, 0, Newt::kAnchorRight, 0);
    return row;
}

newtGrid CreateLabeledScale(const char* caption, int caption_width, newtComponent* scale,
                            newtComponent* percent_label) {
    newtComponent caption_box = newtTextbox(-1, -1, caption_width, 1, 0);
    newtTextboxSetText(caption_box, caption);
    *percent_label = newtLabel(-1, -1, "  0%");
    newtGrid heading = newtCreateGrid(2, 1);
    // The padding fills the caption up to 56 columns; the label's 4 then make up the 60 of the
    // scale below. A caption_width of 40 gets 16 columns of padding, and one above 56 would make
    // it negative.
    Set(heading, 0, 0, NEWT_GRID_COMPONENT, caption_box, 0, 0, kCaptionColumns - caption_width,
        Newt::kAnchorLeft, 0);
    Set(heading, 1, 0, NEWT_GRID_COMPONENT, *percent_label, 0, 0, 0, Newt::kAnchorRight, 0);
    *scale = newtScale(-1, -1, kScaleWidth, kScaleFullValue);
    newtGrid grid = newtCreateGrid(1, 2);
    Set(grid, 0, 0, NEWT_GRID_SUBGRID, heading, 0, 0, 0, 0, 0);
    Set(grid, 0, 1, NEWT_GRID_COMPONENT, *scale, 0, 0, 0, 0, 0);
    return grid;
}

void ShowScalePercent(newtComponent scale, newtComponent percent_label, uint64_t percent) {
    // Room for the largest value: 20 digits, the percent sign and the closing zero take 22 bytes.
    char text[24];
    // Padding to three digits keeps the label 4 columns wide from "  7%" to "100%", the width it
    // was created with. The value is not clamped here; the scale is full at 100.
    snprintf(text, sizeof text, "%3llu%%", static_cast<unsigned long long>(percent));
    newtLabelSetText(percent_label, text);
    newtScaleSet(scale, percent);
}

newtGrid CreateCheckboxRow(const char* text, int width, bool checked, newtComponent* checkbox) {
    // The box has no label of its own because the text, which may take several rows, gets its own
    // column. A caller reads the state back by comparing the value with '*', as ConfirmUninstall
    // does.
    newtComponent box = newtCheckbox(-1, -1, "", checked ? '*' : ' ', nullptr, nullptr);
    if (checkbox != nullptr) *checkbox = box;
    newtGrid grid = newtCreateGrid(2, 1);
    Set(grid, 0, 0, NEWT_GRID_COMPONENT, box, 0, 1, 0, Newt::kAnchorLeft, 0);
    Set(grid, 1, 0, NEWT_GRID_COMPONENT,
        newtTextboxReflowed(-1, -1, const_cast<char*>(text), width, 0, 0, 0), 0, 1, 0,
        Newt::kAnchorLeft, 0);
    return grid;
}

#include "linux_install/driver/component_selection.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "linux_install/driver/newt_values.h"
#include "linux_install/driver/newt_variadic.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/driver/text_ui_labels.h"
#include "linux_install/engine/console_message.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/package_set.h"

namespace {

constexpr uint32_t kMsgIntroduction = 4416;
constexpr char kTitle[] = "Component Selection";
constexpr char kNothingChosen[] = "Select the components from the list.";

constexpr int kListRows = 5;
constexpr int kListColorSet = 9;
constexpr int kThumbColorSet = 10;
// A checkbox's own columns, "[*] " before its label.
constexpr int kCheckboxBox = 4;
// The name's column is this much wider than the widest name.
constexpr int kCheckboxColumns = 6;
constexpr int kWidestList = 78;

constexpr char kChecked = '*';
constexpr char kUnchecked = ' ';

// A shown feature with its texts in the console charset and its checkbox.
struct Row {
    PackageSet* feature;
    std::unique_ptr<char[]> name;
    std::unique_ptr<char[]> description;
    newtComponent checkbox = nullptr;
};

// The name padded with blanks so that its checkbox (the box and a blank before the name) is
// `width` columns wide: newt sizes a checkbox by its label, and the list by its widest checkbox.
std::string CheckboxLabel(const char* name, int width) {
    const int padding = width - kCheckboxBox - GetDisplayWidth(name, -1);
    return std::string(name) + std::string(padding > 0 ? static_cast<size_t>(padding) : 0, ' ');
}

void ShowMessage(const char* title, const char* text) {
    newtWinMessage(const_cast<char*>(title), const_cast<char*>(ConsoleMessage(TextUiLabel::kOk)),
                   const_cast<char*>("%s"), text);
}

// The row whose checkbox has the focus, or null when the focus is outside the list.
const Row* FocusedRow(newtComponent form, newtComponent list, const std::vector<Row>& rows) {
    if (newtFormGetCurrent(form) != list) return nullptr;
    const newtComponent current = newtFormGetCurrent(list);
    for (const Row& row : rows) {
        if (row.checkbox == current) return &row;
    }
    return nullptr;
}

}  // namespace

bool SelectComponentsScreen(const ComponentSelectionContext& context) {
    std::vector<Row> rows;
    for (size_t i = 0; i < context.features.size(); ++i) {
        PackageSet& feature = context.features[i];
        if (feature.IsBaseFeature()) continue;
        rows.push_back(Row{&feature, ConvertToConsole(feature.GetDisplayName()),
                           ConvertToConsole(feature.GetDescription())});
    }

    newtComponent next = nullptr;
    newtComponent cancel = nullptr;
    newtGrid buttons = CreateNextCancelButtons(&next, &cancel, nullptr, nullptr);

    newtComponent scrollbar =
        newtVerticalScrollbar(-1, -1, kListRows, kListColorSet, kThumbColorSet);
    newtComponent list = newtForm(scrollbar, nullptr, 0);
    newtFormSetBackground(list, kListColorSet);
    newtFormSetHeight(list, kListRows);
    int column_width = 0;
    for (const Row& row : rows)
        column_width = std::max(column_width, GetDisplayWidth(row.name.get(), -1));
    column_width = std::min(column_width + kCheckboxColumns, kWidestList);

    // newt writes each checkbox's state into its character here.
    std::vector<char> values(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const bool checked =
            rows.size() == 1 || (rows[i].feature->IsAvailable(context.install_mode) &&
                                 rows[i].feature->GetLevel() <= 100);
        values[i] = checked ? kChecked : kUnchecked;
        const std::string label = CheckboxLabel(rows[i].name.get(), column_width);
        rows[i].checkbox =
            newtCheckbox(0, static_cast<int>(i), label.c_str(), values[i], nullptr, &values[i]);
        newtFormAddComponent(list, rows[i].checkbox);
    }
    newtGrid list_grid = newtGridHCloseStacked(NEWT_GRID_COMPONENT, list, NEWT_GRID_COMPONENT,
                                               scrollbar, NEWT_GRID_EMPTY);

    const int columns = GetScreenColumns();
    const int screen_rows = GetScreenRows();
    newtComponent text = CreateScrollableTextbox(ConsoleMessage(kMsgIntroduction), columns - 3,
                                                 screen_rows - 18, columns / 2, screen_rows / 8);
    newtGrid window = newtCreateGrid(1, 3);
    newtGridSetField(window, 0, 0, NEWT_GRID_COMPONENT, text, 0, 0, 0, 0, Newt::kAnchorLeft, 0);
    newtGridSetField(window, 0, 1, NEWT_GRID_SUBGRID, list_grid, 0, 1, 0, 0, 0, 0);
    newtGridSetField(window, 0, 2, NEWT_GRID_SUBGRID, buttons, 0, 1, 0, -1, 0,
                     Newt::kGridFlagGrowX);
    newtComponent form = newtForm(nullptr, nullptr, 0);
    newtGridAddComponentsToForm(window, form, 1);
    newtGridWrappedWindow(window, const_cast<char*>(kTitle));
    newtGridFree(window, 1);
    newtFormAddHotKey(form, Newt::kKeyF1);

    for (;;) {
        newtExitStruct exit{};
        newtFormRun(form, &exit);
        // The form's hot keys are F1 and F12.
        if (exit.reason == newtExitStruct::NEWT_EXIT_HOTKEY) {
            const Row* row = FocusedRow(form, list, rows);
            if (row != nullptr) ShowMessage(row->name.get(), row->description.get());
            continue;
        }
        if (exit.reason != newtExitStruct::NEWT_EXIT_COMPONENT || exit.u.co != next) break;
        if (std::find(values.begin(), values.end(), kChecked) == values.end()) {
            ShowMessage(ConsoleMessage(TextUiLabel::kMessage), kNothingChosen);
            continue;
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            if (values[i] == kChecked) context.transaction.AddPackageSet(*rows[i].feature);
        }
        newtPopWindow();
        newtFormDestroy(form);
        return false;
    }
    // "Cancel": the caller leaves the window on the screen as it ends the run.
    newtFormDestroy(form);
    return true;
}

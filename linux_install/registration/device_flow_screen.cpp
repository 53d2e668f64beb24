// The text UI's screens of the OAuth2 device flow: the main screen with its three buttons and
// the registration information with the code's countdown.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/common/messages.h"
#include "linux_install/driver/registration_services.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/registration/device_authorization.h"
#include "linux_install/registration/device_flow.h"
#include "linux_install/registration/newt_values.h"
#include "linux_install/registration/registration_texts.h"

namespace {

using Registration::kLabelColumns;
using Registration::kNewtAnchorLeft;
using Registration::kNewtAnchorRight;
using Registration::kNewtFdRead;
using Registration::kNewtGridFlagGrowX;

constexpr uint32_t kMsgTitle = 3550;
constexpr uint32_t kMsgMainText = 4148;
constexpr uint32_t kMsgShowInfo = 4153;
constexpr uint32_t kMsgRegisterNow = 4147;
constexpr uint32_t kMsgCancel = 229;
constexpr uint32_t kMsgInfoTitle = 4150;
constexpr uint32_t kMsgInfoText = 4151;
constexpr uint32_t kMsgLink = 4152;
constexpr uint32_t kMsgCode = 4149;
constexpr uint32_t kMsgClose = 340;

// One second, the step in which the countdown changes.
constexpr int kTimerMilliseconds = 1000;

// The local copy provides the writable pointer that newt's parameter asks for.
newtComponent Text(const std::string& text, int width) {
    std::string buffer = text;
    return newtTextboxReflowed(-1, -1, buffer.data(), width, 0, 0, 0);
}

// Shortens newtGridSetField for this file: padding is given for the left and top only, and right
// and bottom are 0.
void Place(newtGrid grid, int column, int row, newtGridElement type, void* value, int pad_left,
           int pad_top, int anchor, int flags) {
    newtGridSetField(grid, column, row, type, value, pad_left, pad_top, 0, 0, anchor, flags);
}

// Opens `grid` as a window titled `title` with its components in a new form.
newtComponent OpenWindow(newtGrid grid, uint32_t title) {
    newtComponent form = newtForm(nullptr, nullptr, 0);
    // The components move into the form, including those of nested grids, before the grid is freed
    // below.
    newtGridAddComponentsToForm(grid, form, 1);
    std::string title_text = ConsoleMessage(title);
    newtGridWrappedWindow(grid, title_text.data());
    // The grid is needed only to lay out and open the window. Freeing it releases the nested grids
    // too, but not the components, which now belong to the form.
    newtGridFree(grid, 1);
    return form;
}

// Holds the main screen's form from Open to Close. ShowInfo puts a second window with a form of
// its own on top and removes it again, so the main form is untouched and Run can continue with it.
class NewtDeviceFlowScreen : public DeviceFlowScreen {
public:
    ~NewtDeviceFlowScreen() override { Close(); }

    // The sizes follow the terminal. The products are formed before the division because it is
    // integer division: 100 columns give 100 * 60 / 80 = 75, whereas 60 / 80 alone would be 0.
    // With 80 by 24 the last two sizes are 60 and 18.
    void Open(int watch_fd) override {
        const int columns = GetScreenColumns();
        const int rows = GetScreenRows();
        newtComponent text = CreateScrollableTextbox(ConsoleMessage(kMsgMainText), columns - 3,
                                                     rows - 11, columns * 60 / 80, rows * 18 / 24);
        info_ = newtButton(-1, -1, ConsoleMessage(kMsgShowInfo));
        newtGrid buttons = CreateNextCancelButtons(
            &register_, &cancel_, ConsoleMessage(kMsgRegisterNow), ConsoleMessage(kMsgCancel));
        newtGrid row = newtCreateGrid(2, 1);
        Place(row, 0, 0, NEWT_GRID_COMPONENT, info_, 0, 0, kNewtAnchorLeft, 0);
        Place(row, 1, 0, NEWT_GRID_SUBGRID, buttons, 1, 0, kNewtAnchorRight, kNewtGridFlagGrowX);
        newtGrid grid = newtCreateGrid(1, 2);
        Place(grid, 0, 0, NEWT_GRID_COMPONENT, text, 0, 0, 0, 0);
        Place(grid, 0, 1, NEWT_GRID_SUBGRID, row, 0, 1, 0, kNewtGridFlagGrowX);
        form_ = OpenWindow(grid, kMsgTitle);
        // The focus starts on the register button, so Enter picks it right away.
        newtFormSetCurrent(form_, register_);
        // Makes newtFormRun return when the poller writes its byte, even if the user touches no
        // key.
        newtFormWatchFd(form_, watch_fd, kNewtFdRead);
    }

    // The exit reason is checked before the component, because the union holds a component only
    // for NEWT_EXIT_COMPONENT. Other endings, such as a hot key, become kOther, after which the
    // caller simply runs the form again.
    Event Run() override {
        newtExitStruct exit{};
        newtFormRun(form_, &exit);
        if (exit.reason == newtExitStruct::NEWT_EXIT_FDREADY) return kPollerDone;
        if (exit.reason != newtExitStruct::NEWT_EXIT_COMPONENT) return kOther;
        if (exit.u.co == info_) return kShowInfo;
        if (exit.u.co == register_) return kRegisterNow;
        if (exit.u.co == cancel_) return kCancel;
        return kOther;
    }

    void ShowInfo(const DeviceAuthorizationData& data, int64_t start, int watch_fd) override {
        const int columns = GetScreenColumns();
        const int rows = GetScreenRows();
        // The value column gets what the label column leaves of the width, but on a narrow
        // terminal no less than the label column itself.
        const int width = std::max(columns * 60 / 80 - kLabelColumns, kLabelColumns);
        newtComponent text =
            CreateScrollableTextbox(ConsoleMessage(kMsgInfoText), columns * 60 / 80, rows - 11,
                                    columns * 60 / 80, rows * 18 / 24);
        // Kept in a variable, unlike the other texts, because the timer loop below rewrites it.
        newtComponent code =
            Text(FormatExpiryCountdown(data.user_code, start, data.expires_in), width);
        newtGrid fields = newtCreateGrid(2, 2);
        Place(fields, 0, 0, NEWT_GRID_COMPONENT, Text(ConsoleMessage(kMsgLink), kLabelColumns), 0,
              0, kNewtAnchorLeft, 0);
        Place(fields, 1, 0, NEWT_GRID_COMPONENT, Text(data.verification_uri, width), 1, 0,
              kNewtAnchorLeft, 0);
        Place(fields, 0, 1, NEWT_GRID_COMPONENT, Text(ConsoleMessage(kMsgCode), kLabelColumns), 0,
              1, kNewtAnchorLeft, 0);
        Place(fields, 1, 1, NEWT_GRID_COMPONENT, code, 1, 1, kNewtAnchorLeft, 0);
        newtComponent close = newtButton(-1, -1, ConsoleMessage(kMsgClose));
        newtGrid grid = newtCreateGrid(1, 3);
        Place(grid, 0, 0, NEWT_GRID_COMPONENT, text, 0, 0, 0, 0);
        Place(grid, 0, 1, NEWT_GRID_SUBGRID, fields, 0, 1, 0, 0);
        Place(grid, 0, 2, NEWT_GRID_COMPONENT, close, 0, 1, 0, 0);
        newtComponent form = OpenWindow(grid, kMsgInfoTitle);
        newtFormSetCurrent(form, close);
        // Lets the window end by itself when the poller is done. The byte is not read here, so the
        // main screen sees it too.
        newtFormWatchFd(form, watch_fd, kNewtFdRead);
        newtFormSetTimer(form, kTimerMilliseconds);
        for (;;) {
            newtExitStruct exit{};
            newtFormRun(form, &exit);
            // Only the timer keeps the window open; the close button, a hot key or the readable
            // descriptor ends it.
            if (exit.reason != newtExitStruct::NEWT_EXIT_TIMER) break;
            std::string countdown = FormatExpiryCountdown(data.user_code, start, data.expires_in);
            int actual_width = 0;
            int actual_height = 0;
            // newtTextboxSetText does not wrap, while the box was first filled with wrapped text,
            // so the new countdown is wrapped by hand to the same width. The result is allocated
            // by newt and freed here; if it is null, the unwrapped text is shown.
            char* reflowed =
                newtReflowText(countdown.data(), width, 0, 0, &actual_width, &actual_height);
            newtTextboxSetText(code, reflowed != nullptr ? reflowed : countdown.c_str());
            free(reflowed);
            // Draws the new text at once instead of waiting for the next form run.
            newtRefresh();
        }
        // Destroying the form frees its components; popping the window then uncovers the main
        // screen below.
        newtFormDestroy(form);
        newtPopWindow();
    }

    // May be called repeatedly: the flow closes the screen when it has a result and the destructor
    // calls this again, which does nothing once form_ is null.
    void Close() override {
        if (form_ == nullptr) return;
        newtFormDestroy(form_);
        newtPopWindow();
        form_ = nullptr;
    }

private:
    // The form owns the three buttons, so their pointers are valid only between Open and Close.
    // Run compares them with the component that ended the form.
    newtComponent form_ = nullptr;
    newtComponent info_ = nullptr;
    newtComponent register_ = nullptr;
    newtComponent cancel_ = nullptr;
};

}  // namespace

std::unique_ptr<DeviceFlowScreen> CreateNewtDeviceFlowScreen() {
    return std::make_unique<NewtDeviceFlowScreen>();
}

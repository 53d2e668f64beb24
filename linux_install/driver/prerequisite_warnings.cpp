// The notice of the known problems of the running system.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "linux_install/driver/newt_values.h"
#include "linux_install/driver/prerequisites.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/driver/text_ui_labels.h"
#include "linux_install/engine/console_message.h"

namespace {

constexpr char kTitle[] = "Warning";
constexpr char kIntroduction[] =
    "The following issues have been detected in the system configuration:";
constexpr int kReflowShrink = 5;
// The rows of a question (AskUser) around its component: the window's border and padding, the
// gap and the button below it.
constexpr int kQuestionFrameRows = 10;

}  // namespace

void ShowPrerequisiteWarnings() {
    const std::string report = CheckPrerequisites();
    if (report.empty()) return;
    const std::string text = std::string(kIntroduction) + "\n\n" + report;
    if (!TextUiActive) {
        printf("%s\n%s", kTitle, text.c_str());
        return;
    }
    int width = 0;
    int height = 0;
    char* reflowed = newtReflowText(const_cast<char*>(text.c_str()), GetScreenColumns() - 2,
                                    kReflowShrink, 0, &width, &height);
    // A longer text scrolls in a box that leaves the question's frame, title and button on the
    // screen.
    int flags = Newt::kFlagWrap;
    const int most_rows = GetScreenRows() - kQuestionFrameRows;
    if (height > most_rows) {
        height = most_rows;
        flags |= Newt::kFlagScroll;
    }
    newtComponent box = newtTextbox(-1, -1, width, height, flags);
    newtTextboxSetText(box, reflowed);
    free(reflowed);
    AskUser(kTitle, nullptr, nullptr, box, ConsoleMessage(TextUiLabel::kOk), nullptr, false);
}

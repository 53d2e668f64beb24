// The window of the main package transaction: the package being installed, its progress and the
// progress of the whole transaction by bytes.
#include <algorithm>
#include <cstdio>

#include "core/common/messages.h"
#include "linux_install/driver/newt_values.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/driver/text_ui_labels.h"
#include "linux_install/engine/console_message.h"
#include "linux_install/engine/console_text.h"

namespace {

constexpr int kSummaryRows = 2;
constexpr int kDetailsColumns = 59;
// "%llu" of a size, at most 11 digits.
constexpr size_t kSizeText = 12;

// done * 100 / max(done, total); 0 when both are 0.
uint64_t Percent(uint64_t done, uint64_t total) {
    // Taking the larger number as the whole keeps the result at 100 or below even when more is
    // done than announced: 150 of 100 gives 150 * 100 / 150 = 100.
    const uint64_t whole = std::max(done, total);
    return whole != 0 ? done * 100 / whole : 0;
}

// StartPackage opens each package and SetPercent reports within it, so a package must be started
// before its progress is reported. The overall scale weighs packages by their bytes, not by their
// count. A null form_ marks an unattended run, in which the methods touch no component.
class realRpmProgress : public rpmProgress {
public:
    realRpmProgress(const char* title, uint64_t total_bytes);
    ~realRpmProgress() override;

    void StartPackage(uint64_t size, const char* name, const char* summary) override;
    void SetPercent(uint64_t done, uint64_t total) override;

private:
    // Bytes of the packages before the current one and `package_percent` of the current one,
    // against the transaction's total; 0 for an empty transaction.
    uint64_t OverallPercent(uint64_t package_percent) const;

    // All null in unattended runs.
    newtComponent form_ = nullptr;
    newtComponent name_ = nullptr;
    newtComponent size_ = nullptr;
    newtComponent summary_ = nullptr;
    newtComponent package_scale_ = nullptr;
    newtComponent package_label_ = nullptr;
    newtComponent overall_scale_ = nullptr;
    newtComponent overall_label_ = nullptr;
    // Size of the package in progress. It is 0 until the first StartPackage, which therefore adds
    // nothing to finished_bytes_.
    uint64_t current_size_ = 0;
    // Grows only when the next package starts, so the current package is never counted twice.
    uint64_t finished_bytes_ = 0;
    // What the scales show: rpm reports far more often than a whole percent changes, and a
    // report that changes neither is not drawn again.
    uint64_t shown_package_ = 0;
    uint64_t shown_overall_ = 0;
    uint32_t caption_width_ = 0;
    uint64_t total_bytes_;
};

// A labelled scale captioned by the catalog message `caption`.
newtGrid Scale(uint32_t caption, newtComponent* scale, newtComponent* label) {
    const char* text = ConsoleMessage(caption);
    return CreateLabeledScale(text, GetDisplayWidth(text, -1), scale, label);
}

realRpmProgress::realRpmProgress(const char* title, uint64_t total_bytes)
    : total_bytes_(total_bytes) {
    if (!TextUiActive) {
        printf("%s\n", title);
        return;
    }
    // The captions are measured before the grid is built because the width of the summary box
    // depends on the widest one.
    const uint32_t kCaptions[] = {TextUiLabel::kName, TextUiLabel::kSize, TextUiLabel::kSummary};
    for (const uint32_t caption : kCaptions)
        caption_width_ = std::max(caption_width_, GetMessageWidth(Common::GetMessageText(caption)));

    newtGrid details = newtCreateGrid(2, 3);
    for (int row = 0; row < 3; ++row) {
        newtGridSetField(details, 0, row, NEWT_GRID_COMPONENT,
                         newtLabel(-1, -1, ConsoleMessage(kCaptions[row])), 0, 0, 1, 0,
                         Newt::kAnchorLeft, 0);
    }
    name_ = newtLabel(-1, -1, "");
    size_ = newtLabel(-1, -1, "");
    // Caption and summary share 59 columns: a widest caption of 9 leaves 50 for the text, which
    // wraps over two rows.
    summary_ = newtTextbox(-1, -1, kDetailsColumns - static_cast<int>(caption_width_), kSummaryRows,
                           Newt::kFlagWrap);
    // The order must match kCaptions, since the row number alone pairs a value with its caption.
    const newtComponent kValues[] = {name_, size_, summary_};
    for (int row = 0; row < 3; ++row) {
        newtGridSetField(details, 1, row, NEWT_GRID_COMPONENT, kValues[row], 0, 0, 0, 0,
                         Newt::kAnchorLeft, Newt::kGridFlagGrowY);
    }

    newtGrid grid = newtCreateGrid(1, 3);
    newtGridSetField(grid, 0, 0, NEWT_GRID_SUBGRID, details, 0, 0, 0, 0, 0, 0);
    newtGridSetField(grid, 0, 1, NEWT_GRID_SUBGRID,
                     Scale(TextUiLabel::kPackageProgress, &package_scale_, &package_label_), 0, 1,
                     0, 0, 0, 0);
    newtGridSetField(grid, 0, 2, NEWT_GRID_SUBGRID,
                     Scale(TextUiLabel::kOverallProgress, &overall_scale_, &overall_label_), 0, 1,
                     0, 0, 0, 0);
    newtGridWrappedWindow(grid, const_cast<char*>(title));
    form_ = newtForm(nullptr, nullptr, 0);
    // Components are gathered from the nested grids as well. This has to come before the grids are
    // freed, or the form would stay empty.
    newtGridAddComponentsToForm(grid, form_, 1);
    newtGridFree(grid, 1);
    newtDrawForm(form_);
    newtRefresh();
}

realRpmProgress::~realRpmProgress() {
    // Without a form no window was opened, so there is none to pop.
    if (form_ == nullptr) return;
    newtFormDestroy(form_);
    newtPopWindow();
}

uint64_t realRpmProgress::OverallPercent(uint64_t package_percent) const {
    if (total_bytes_ == 0) return 0;
    // Both terms are in hundredths of bytes, so one division gives percent. With 1000 bytes in
    // total, 400 finished and a current package of 200 at 50 percent, (50 * 200 + 400 * 100) /
    // 1000 = 50.
    return (package_percent * current_size_ + finished_bytes_ * 100) / total_bytes_;
}

void realRpmProgress::StartPackage(uint64_t size, const char* name, const char* summary) {
    if (form_ == nullptr) {
        printf("%s\n", name);
        return;
    }
    ShowScalePercent(package_scale_, package_label_, 0);
    // The previous package counts in full, whatever percentage it last reported. This must happen
    // before its size is overwritten in the next line.
    finished_bytes_ += current_size_;
    current_size_ = size;
    // The remembered values follow what is drawn here; otherwise the first SetPercent of the new
    // package would compare with the old one and could skip a needed redraw.
    shown_package_ = 0;
    shown_overall_ = OverallPercent(0);
    ShowScalePercent(overall_scale_, overall_label_, shown_overall_);
    newtLabelSetText(name_, name);
    char size_text[kSizeText];
    snprintf(size_text, sizeof size_text, "%llu", static_cast<unsigned long long>(size));
    newtLabelSetText(size_, size_text);
    newtTextboxSetText(summary_, summary);
    newtDrawForm(form_);
    newtRefresh();
}

void realRpmProgress::SetPercent(uint64_t done, uint64_t total) {
    if (form_ == nullptr) return;
    // A report without a total is measured against the size given to StartPackage. If that is 0
    // too, any done bytes show as 100 percent and none as 0.
    if (total == 0) total = current_size_;
    const uint64_t percent = Percent(done, total);
    const uint64_t overall = OverallPercent(percent);
    // In a package of 100000 bytes, reports of 1000 and 1005 both round down to 1 percent, and the
    // second one ends here.
    if (percent == shown_package_ && overall == shown_overall_) return;
    shown_package_ = percent;
    shown_overall_ = overall;
    ShowScalePercent(package_scale_, package_label_, percent);
    ShowScalePercent(overall_scale_, overall_label_, overall);
    newtRefresh();
}

}  // namespace

std::unique_ptr<rpmProgress> CreateRealRpmProgress(const char* title, uint64_t total_bytes) {
    return std::make_unique<realRpmProgress>(title, total_bytes);
}

// Package progress as a status popup per package.
#include <string>

#include "linux_install/driver/text_ui.h"

namespace {

constexpr int kPopupColumns = 50;
constexpr int kPopupRows = 3;

// At most one popup is open at a time: StartPackage closes the one before it and the destructor
// closes the last. started_ keeps a run without packages from closing a popup it never opened.
class statusRpmProgress : public rpmProgress {
public:
    explicit statusRpmProgress(const char* title) : title_(title) {
        if (!TextUiActive) printf("%s\n", title);
    }
    ~statusRpmProgress() override {
        if (started_) CloseStatusMessage();
    }

    void StartPackage(uint64_t, const char* name, const char*) override {
        if (started_) CloseStatusMessage();
        ShowStatusMessage(kPopupColumns, kPopupRows, title_.c_str(), "%s", name);
        if (!TextUiActive) {
            // On the console the line grows to "<name>...Done", the last part coming from
            // CloseStatusMessage.
            printf("...");
            fflush(stdout);
        }
        started_ = true;
    }
    void SetPercent(uint64_t, uint64_t) override {}

private:
    std::string title_;
    bool started_ = false;
};

}  // namespace

std::unique_ptr<rpmProgress> CreateStatusRpmProgress(const char* title) {
    return std::make_unique<statusRpmProgress>(title);
}

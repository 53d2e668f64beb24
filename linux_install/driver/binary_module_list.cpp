// The kernel releases for which the package container ships prebuilt snapshot modules.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/kernel_module.h"
#include "linux_install/driver/services/temp_path.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"

namespace {

constexpr char kListName[] = "blkshot26_modules.lst";

// The extracted copy goes when the reading is done, however it ends.
class ExtractedCopy {
public:
    explicit ExtractedCopy(std::string path) : path_(std::move(path)) {}
    ~ExtractedCopy() { unlink(path_.c_str()); }
    // A second copy of the object would unlink the same path again from its own destructor.
    ExtractedCopy(const ExtractedCopy&) = delete;
    ExtractedCopy& operator=(const ExtractedCopy&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void AppendLines(FILE* file, std::vector<std::string>& list) {
    // With a null pointer and zero capacity, getline allocates the buffer itself and grows it as
    // lines need, so one free after the loop covers every line.
    char* line = nullptr;
    size_t capacity = 0;
    while (getline(&line, &capacity, file) >= 0) {
        // strcspn gives the full length when the character is absent, so the write then lands on
        // the terminator. "a\r\n" becomes "a", and an empty line is still added as an empty
        // string.
        line[strcspn(line, "\n")] = '\0';
        line[strcspn(line, "\r")] = '\0';
        list.emplace_back(line);
    }
    free(line);
}

}  // namespace

void ReadBinaryModuleList(std::vector<std::string>& list) {
    // Declared before the file is opened, so every return below removes the copy.
    const ExtractedCopy copy(ExtractDataFile(GetInstallerTempDir().c_str(), kListName, nullptr));
    FILE* file = fopen(copy.path().c_str(), "re");
    if (file == nullptr) return;
    AppendLines(file, list);
    fclose(file);
}

void LoadBinaryModuleList(std::vector<std::string>& list) {
    try {
        // Only FatalError stops here and is logged; lines already appended stay in the list.
        ReadBinaryModuleList(list);
    } catch (const FatalError& error) {
        InstallerLog::Error(
            "%s", error.GetDescription() != nullptr ? error.GetDescription() : "Fatal error");
    }
}

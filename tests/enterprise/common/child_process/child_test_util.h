// Small readers shared by the child-process tests.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <string>

#include "core/common/error.h"

namespace child_test {

inline std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

inline std::u16string WideParameter(const Common::Error& error, const char* name) {
    const Common::ErrorInfo* head = error.GetHead();
    const char16_t* value = head ? head->ops->GetWideParameter(head, name) : nullptr;
    return value ? value : u"<none>";
}

inline std::string NarrowParameter(const Common::Error& error, const char* name) {
    const Common::ErrorInfo* head = error.GetHead();
    const char* value = head ? head->ops->GetNarrowParameter(head, name) : nullptr;
    return value ? value : "<none>";
}

inline std::string ParameterNames(const Common::Error& error) {
    return error.GetHead()->ops->GetParameterNames(error.GetHead());
}

// The errno of the POSIX record that causes the head; -1 when the cause is something else.
inline int PosixCause(const Common::Error& error) {
    const Common::ErrorInfo* cause = error.GetHead() ? error.GetHead()->next : nullptr;
    if (cause == nullptr || cause->code != Common::kPosixErrorCode) return -1;
    return static_cast<int>(cause->size);
}

inline int CountOpenDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
    return count - 1;  // the directory's own
}

}  // namespace child_test

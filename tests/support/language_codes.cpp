/*
 * Replaces the process-wide codes under the list's own mutex and moves the saved ones back on
 * destruction. Nested objects must end in reverse order of creation, or the wrong codes remain.
 */
#include "tests/support/language_codes.h"

#include <utility>

#include "core/common/resource/language_list.h"
#include "core/common/unix/scoped_lock.h"

namespace test_support {

LanguageCodes::LanguageCodes(std::vector<std::string> codes) {
    Common::LanguageList& list = Common::GetLanguageList();
    Common::ScopedLock<Common::Mutex> lock(list.mutex);
    saved_ = std::move(list.codes);
    list.codes = std::move(codes);
}

LanguageCodes::~LanguageCodes() {
    Common::LanguageList& list = Common::GetLanguageList();
    Common::ScopedLock<Common::Mutex> lock(list.mutex);
    list.codes = std::move(saved_);
}

}  // namespace test_support

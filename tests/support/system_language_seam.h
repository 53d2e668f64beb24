// For helper programs: before every other static initialiser (one of which may make the first
// catalog lookup), points the language list at the file that VELTRAN_TEST_I18N names, so that
// the system's own language file is never read.
#pragma once

#include <cstdlib>

#include "core/common/resource/language_list_detail.h"

namespace test_support {
namespace {

struct PointSystemLanguageFile {
    PointSystemLanguageFile() {
        if (const char* path = std::getenv("VELTRAN_TEST_I18N")) {
            Common::detail::SetSystemLanguageFileForTesting(path);
        }
    }
} point_system_language_file __attribute__((init_priority(101)));

}  // namespace
}  // namespace test_support

// Copies of helper programs in a test's folder, for behaviour that depends on where a program
// lies and what it carries (files beside it, sections of its own executable).
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

namespace test_support {

// Copies the helper program `helper` into `dir` as `name` (executable) and returns its path.
// A non-empty `zip_section` is added to the copy as its ".zip" section.
std::string CopyProgram(const TempDir& dir, const std::string& helper, const std::string& name,
                        const std::string& zip_section = "");

}  // namespace test_support

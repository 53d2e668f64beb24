/*
 * Looks up an environment variable by passing its UTF-8 name to getenv and converting the value
 * back to UTF-16.
 */
#include "enterprise/common/strings/env_var.h"

#include <cstdlib>

#include "enterprise/common/strings/utf8.h"

namespace Common {

std::u16string GetEnvVar(const std::u16string& name) {
    std::string narrow_name;
    Utf16ToUtf8(narrow_name, name.c_str());
    std::u16string value;
    const char* raw = std::getenv(narrow_name.c_str());
    // A failed conversion still leaves replacement characters in value, so it is cleared.
    if (raw == nullptr || !Utf8ToUtf16(value, raw)) value.clear();
    return value;
}

}  // namespace Common

// Percent-encoding as libcurl does it (curl_easy_escape): every byte other than the ASCII
// letters, digits, "-", ".", "_" and "~" becomes "%" and two upper-case hexadecimal digits.
#pragma once

#include <string>

namespace Http {

std::string UrlEscape(const std::string& text);

}  // namespace Http

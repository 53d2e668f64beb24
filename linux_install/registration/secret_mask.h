// Secrets in the registration's log lines are written as '*' repeated to their length.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// `text` with every occurrence of each non-empty secret replaced by as many '*'.
std::string MaskSecrets(std::string text, std::initializer_list<std::string> secrets);

// The body of a reply as the log shows it: JSON written out with its token and device-code
// members masked (DumpHttpResponse), then every occurrence of the secrets masked as well.
std::string MaskedReplyBody(int32_t code, const std::string& body,
                            std::initializer_list<std::string> secrets);

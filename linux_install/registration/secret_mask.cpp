/*
 * Replaces secrets by stars in text meant for the log. MaskedReplyBody has DumpHttpResponse render
 * the reply, cuts off the leading code line and passes the rest through MaskSecrets.
 */
#include "linux_install/registration/secret_mask.h"

#include "enterprise/tools/register_agent/json_reply.h"

std::string MaskSecrets(std::string text, std::initializer_list<std::string> secrets) {
    for (const std::string& secret : secrets) {
        // An empty string is found at every position and would advance the search by nothing, so
        // the loop below would never end.
        if (secret.empty()) continue;
        for (size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + secret.size())) {
            // The replacement has the same length, so the search can resume right behind the
            // stars.
            text.replace(at, secret.size(), secret.size(), '*');
        }
    }
    return text;
}

std::string MaskedReplyBody(int32_t code, const std::string& body,
                            std::initializer_list<std::string> secrets) {
    const std::string dump = DumpHttpResponse({code, body});
    // DumpHttpResponse puts the code and a line feed first.
    const size_t line_end = dump.find('\n');
    return MaskSecrets(line_end == std::string::npos ? dump : dump.substr(line_end + 1), secrets);
}

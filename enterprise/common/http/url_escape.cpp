/*
 * Wraps curl_easy_escape, copying its result into a std::string and giving the buffer back to
 * libcurl.
 */
#include "enterprise/common/http/url_escape.h"

#include <curl/curl.h>

#include <new>

namespace Http {

std::string UrlEscape(const std::string& text) {
    // An empty text passes length 0, which makes libcurl measure the string itself and find it
    // empty.
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    if (escaped == nullptr) throw std::bad_alloc();
    std::string result(escaped);
    curl_free(escaped);
    return result;
}

}  // namespace Http

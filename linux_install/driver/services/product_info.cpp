// The product records of this installer and of the installed product, and their text form.
#include "linux_install/driver/services/product_info.h"

#include <cctype>
#include <cstdio>

namespace {

const char* const kKindNames[] = {"QB_UNKNOWN", "QB_NONE", "QB_STANDALONE", "QB_ADVANCED",
                                  "QB_CLOUD"};

bool IsBlank(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

ProductInfo GetThisProductInfo() { return ProductInfo{QB_CLOUD, 12, 5, 12420}; }

std::string ProductInfoToString(const ProductInfo& info) {
    if (info.kind < QB_UNKNOWN || info.kind > QB_CLOUD) return std::string();
    char version[48];
    snprintf(version, sizeof version, " %i.%i.%i", info.major, info.minor, info.build);
    return kKindNames[info.kind] + std::string(version);
}

ProductInfo ParseProductInfo(const std::string& text) {
    const ProductInfo unknown{QB_UNKNOWN, 0, 0, 0};
    // The word is taken whole, whatever its length, so that a long word is an unknown kind
    // rather than spilling into the version.
    size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin])) ++begin;
    size_t end = begin;
    while (end < text.size() && text[end] != '\0' && !IsBlank(text[end])) ++end;
    if (end == begin) return unknown;

    ProductInfo info = unknown;
    if (sscanf(text.c_str() + end, " %i.%i.%i", &info.major, &info.minor, &info.build) != 3)
        return unknown;
    const std::string word = text.substr(begin, end - begin);
    for (int32_t kind = QB_UNKNOWN; kind <= QB_CLOUD; ++kind) {
        if (word == kKindNames[kind]) info.kind = kind;
    }
    return info;
}

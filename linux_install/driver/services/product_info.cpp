// The product records of this installer and of the installed product.
#include <cstdio>
#include <utility>

#include "linux_install/driver/engine_services.h"

namespace {

const char* const kKindNames[] = {"QB_UNKNOWN", "QB_NONE", "QB_STANDALONE", "QB_ADVANCED",
                                  "QB_CLOUD"};

bool Same(const ProductInfo& a, const ProductInfo& b) {
    return a.kind == b.kind && a.major == b.major && a.minor == b.minor && a.build == b.build;
}

}  // namespace

ProductInfo GetThisProductInfo() { return ProductInfo{QB_CLOUD, 12, 5, 12420}; }

std::string ProductInfoToString(const ProductInfo& info) {
    if (info.kind < QB_UNKNOWN || info.kind > QB_CLOUD) return std::string();
    char version[48];
    snprintf(version, sizeof version, " %i.%i.%i", info.major, info.minor, info.build);
    return kKindNames[info.kind] + std::string(version);
}

InstallMode::InstallMode(const ProductInfo& installed, const ProductInfo& self,
                         std::set<std::string> installed_packages, bool remote_install)
    : installed_(installed),
      self_(self),
      installed_packages_(std::move(installed_packages)),
      remote_install_(remote_install) {}

bool InstallMode::IsUpgrade() const {
    return installed_.kind != QB_NONE && !Same(installed_, self_);
}

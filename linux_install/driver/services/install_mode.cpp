// How this run relates to the installed product: the rules of the install-mode record.
#include <map>
#include <string>
#include <utility>

#include "linux_install/driver/engine_services.h"

namespace {

// A feature that is allowed when a package of another name is installed: the package that
// stood for it in earlier products.
const std::multimap<std::string, std::string> kFeatureAliases = {
    {"VeltranCentralizedManagementServer", "ManagementConsole"},
};

// All four fields count, so the same version of another kind is a different product.
bool Same(const ProductInfo& a, const ProductInfo& b) {
    return a.kind == b.kind && a.major == b.major && a.minor == b.minor && a.build == b.build;
}

bool IsStandaloneOrAdvanced(int32_t kind) { return kind == QB_STANDALONE || kind == QB_ADVANCED; }

}  // namespace

InstallMode::InstallMode(const ProductInfo& installed, const ProductInfo& self,
                         std::set<std::string> installed_packages, bool remote_install)
    : installed_(installed),
      self_(self),
      installed_packages_(std::move(installed_packages)),
      remote_install_(remote_install) {}

// Any difference in kind or version counts, a lower version of this installer included.
bool InstallMode::IsUpgrade() const {
    return installed_.kind != QB_NONE && !Same(installed_, self_);
}

// Skipping a major version is refused: 12 over 10 fails because 12 > 10 + 1, while 12 over 11
// passes that test and then needs at least 11.5. An installed product of unknown kind is refused
// whatever its version.
bool InstallMode::IsIncompatible() const {
    const ProductInfo& i = installed_;
    const ProductInfo& t = self_;
    if (i.kind == QB_NONE || Same(i, t)) return false;
    if (i.kind == QB_UNKNOWN) return true;
    // Compared in 64 bits: a major read from an uninstaller may be anything.
    if (static_cast<int64_t>(t.major) > static_cast<int64_t>(i.major) + 1) return true;
    if (t.major == 12 && i.major == 11 && i.minor <= 4) return true;
    // An installed QB_ADVANCED can be replaced only by the same kind.
    return i.kind == QB_ADVANCED && t.kind != QB_ADVANCED;
}

// The special cases come first and the order matters, because the last line would accept every
// pair of equal kinds. Nothing is kept when there is no earlier product, when it is this very one
// or when the two are incompatible.
bool InstallMode::KeepsRegistration() const {
    const ProductInfo& i = installed_;
    const ProductInfo& t = self_;
    if (i.kind == QB_NONE || Same(i, t) || IsIncompatible() || t.kind == QB_UNKNOWN) return false;
    // For example, standalone 11.5 to standalone 12.5 gives false, and 12.0 to 12.5 gives true.
    if (i.kind == QB_STANDALONE && t.kind == QB_STANDALONE && t.major == 12) return i.major > 11;
    if (t.kind == QB_ADVANCED && t.major == 12 && i.major < 12) return false;
    if (t.major >= 12 && t.minor >= 5 && t.kind == QB_ADVANCED) {
        if (i.major == 12 && i.minor == 0 && IsStandaloneOrAdvanced(i.kind)) return false;
        return t.kind == i.kind;
    }
    // A remote install of QB_STANDALONE also keeps the registration of another kind, provided the
    // pair passed the compatibility test above.
    return (t.kind == QB_STANDALONE && remote_install_) || t.kind == i.kind;
}

// Adds the 12.0 case that KeepsRegistration turns down: from standalone 12.0 to advanced 12.5 that
// method gives false and this one true.
bool InstallMode::KeepsRegistrationForUpgrade() const {
    if (KeepsRegistration()) return true;
    const ProductInfo& i = installed_;
    const ProductInfo& t = self_;
    return t.major >= 12 && t.minor >= 5 && t.kind == QB_ADVANCED && i.major == 12 &&
           i.minor == 0 && IsStandaloneOrAdvanced(i.kind);
}

bool InstallMode::IsFeatureAllowed(const std::string& feature_id) const {
    const ProductInfo& i = installed_;
    // An empty package set restricts nothing, so every feature is allowed then.
    if (i.kind == QB_NONE || Same(i, self_) || installed_packages_.empty()) return true;
    if (feature_id == "Tollivane" && i.major == 12 && i.minor == 0 && i.kind == QB_CLOUD &&
        installed_packages_.count("KeepwellAgent") != 0)
        return true;
    if (installed_packages_.count(feature_id) != 0) return true;
    // A feature without aliases gives an empty range, and the loop is passed over.
    const auto aliases = kFeatureAliases.equal_range(feature_id);
    for (auto alias = aliases.first; alias != aliases.second; ++alias) {
        if (installed_packages_.count(alias->second) != 0) return true;
    }
    return false;
}

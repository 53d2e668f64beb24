/*
 * Judges the SDK by the first two numbers of the version text that yum gives, split at the dots.
 */
#include "linux_install/driver/virtualization_platform.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "enterprise/common/strings/utf8.h"
#include "linux_install/driver/distro_rules.h"
#include "linux_install/driver/token_split.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/package_yum.h"

namespace {

constexpr char kSdkPackage[] = "parallels-virtualization-sdk.x86_64";

// The leading decimal number of a piece as atoi reads it, kept within int.
int DecimalOf(const std::u16string& piece) {
    const std::string text = Common::MakeUtf8String(piece.c_str());
    const long value = strtol(text.c_str(), nullptr, 10);
    // On 64-bit Linux long is wider than int, so a plain cast could turn a huge number into a
    // small or negative one. A piece without leading digits gives 0.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

bool IsVirtuozzoDistribution() { return DistroFlags(LV_VIRTUOZZO); }

bool CheckVirtualizationPlatform() {
    if (!IsVirtuozzoDistribution()) return false;
    const std::unique_ptr<Package> sdk = CreatePackageYUM(kSdkPackage, kYumSpecName);
    const Processor::String version = sdk->GetVersion();
    if (version.isEmpty()) {
        InstallerLog::Info("%s is missing", kSdkPackage);
        return false;
    }
    std::vector<std::u16string> pieces;
    SplitByToken(ToUtf16(version), u".", pieces);
    // A missing piece counts as 0, so a lone "6" is compared as 6.0 and found too old.
    const int major = pieces.size() > 0 ? DecimalOf(pieces[0]) : 0;
    const int minor = pieces.size() > 1 ? DecimalOf(pieces[1]) : 0;
    // The pieces are compared as numbers: 6.9 is too old and 6.10 is not, although "6.10" sorts
    // before "6.9" as text.
    return major < 6 || (major == 6 && minor <= 9);
}

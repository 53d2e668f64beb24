// The product that an installed uninstaller belongs to, asked through the uninstaller itself.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir.h"
#include "core/linex/create_process.h"
#include "core/linex/shell_quote.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/services/product_info.h"
#include "linux_install/engine/method_commands.h"
#include "linux_install/engine/xml_document.h"

namespace {

constexpr int32_t kNewestKnownMajor = 12;
constexpr ProductInfo kUnknown{QB_UNKNOWN, 0, 0, 0};

// The uninstaller's standard output when it exits with 0 and does not answer with its usage.
bool AskUninstaller(const std::string& path, const char* option, std::string& output) {
    const std::string command = LinuxEx::ShellQuoteIfNeeded(path) + " " + option + " 2>/dev/null";
    NoteCommand(command);
    return LinuxEx::RunProcessAndReadOutput(output, command.c_str()) == 0 &&
           output.find("Usage:") == std::string::npos;
}

// An 11.x product is standalone when its description beside the uninstaller lists both the agent
// and the management console.
int32_t KindOfVersion11(const std::string& uninstaller_path) {
    const size_t slash = uninstaller_path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : uninstaller_path.substr(0, slash);
    const std::string description = dir + "/product_install.xml";
    const std::unique_ptr<rio_dir> current(OpenCurrentDir());
    const std::unique_ptr<ri_file> file(
        current->OpenI(Common::FileNameFromSystem(description.c_str()).c_str(), true));
    if (!file) return QB_UNKNOWN;
    const XmlDocument document = ReadXmlDocument(*file);
    if (!document) return QB_UNKNOWN;
    bool agent = false;
    bool console = false;
    for (const Common::XmlTag* child : document->Children) {
        if (child->Name != "feature_def") continue;
        const std::string name = child->GetAttributeString("name", "");
        agent = agent || name == "KeepwellAgent";
        console = console || name == "ManagementConsole";
    }
    return agent && console ? QB_STANDALONE : QB_ADVANCED;
}

}  // namespace

ProductInfo DetectInstalledProduct(const std::string& uninstaller_path) {
    if (uninstaller_path.empty() || access(uninstaller_path.c_str(), X_OK) != 0)
        return ProductInfo{QB_NONE, 0, 0, 0};
    std::string output;
    if (AskUninstaller(uninstaller_path, "--product-info", output)) return ParseProductInfo(output);

    // An uninstaller older than "--product-info" tells only its version.
    if (!AskUninstaller(uninstaller_path, "-v", output)) return kUnknown;
    ProductInfo info = kUnknown;
    if (sscanf(output.c_str(), "%i.%i.%i", &info.major, &info.minor, &info.build) != 3 ||
        info.major > kNewestKnownMajor)
        return kUnknown;
    if (info.major == kNewestKnownMajor)
        info.kind = QB_CLOUD;
    else if (info.major == 11)
        info.kind = KindOfVersion11(uninstaller_path);
    else
        info.kind = QB_ADVANCED;
    return info;
}

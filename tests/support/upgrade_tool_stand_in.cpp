/*
 * Assembles a bash script step by step: a step method appends a command to body_, Out,
 * OutByteByByte and Err keep their payload in a numbered data file, and Install writes the result
 * with an exit line at the end. The rest makes the script findable, through a registry value that
 * holds its path and a resource document that names that key and value. Steps must be added before
 * Install, and the resources must be in place before other code reads "resource.xml".
 */
#include "tests/support/upgrade_tool_stand_in.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "core/common/error_serialization.h"
#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "core/common/resource/resource_archive_detail.h"
#include "core/common/resource/string_resource.h"
#include "core/file/zipfile.h"
#include "enterprise/common/strings/base64.h"
#include "enterprise/common/strings/utf8.h"
#include "tests/support/memory_zip.h"
#include "tests/support/tmux_pane.h"
#include "tests/support/zip_writer.h"

namespace test_support {

namespace {

// The key and value name must equal the literals in RegisterUpgradeTool, or the path is stored
// where the lookup does not go.
constexpr char kResources[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<resource>\r\n"
    "<string name=\"upgrade_root_regkey\">Software\\Veltran\\UpgradeTool</string>\r\n"
    "<string name=\"upgrade_executable_regvalue\">executable</string>\r\n"
    "</resource>\r\n";

// The same interval twice, for the loop count and for sleep: 10 ms is 0.01 s, so change both
// together.
constexpr int kPollMilliseconds = 10;
constexpr char kPollSeconds[] = "0.01";

}  // namespace

UpgradeToolStandIn::UpgradeToolStandIn(const std::string& dir, const std::string& name)
    : folder_(dir), name_(name) {}

// Payloads go through files so that NUL bytes, quotes and newlines need no quoting in the script.
// The counter rises before use, so the first file ends in ".1" and no two steps of one object
// share a file.
std::string UpgradeToolStandIn::Data(const std::string& bytes) {
    const std::string path = folder_.path() + "/.calls/" + name_ + "." + std::to_string(++pieces_);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
    return BashWord(path);
}

UpgradeToolStandIn& UpgradeToolStandIn::Out(const std::string& bytes) {
    body_ += "cat " + Data(bytes) + "\n";
    return *this;
}

UpgradeToolStandIn& UpgradeToolStandIn::OutByteByByte(const std::string& bytes) {
    body_ += "dd if=" + Data(bytes) + " bs=1 status=none\n";
    return *this;
}

UpgradeToolStandIn& UpgradeToolStandIn::Err(const std::string& bytes) {
    body_ += "cat " + Data(bytes) + " >&2\n";
    return *this;
}

UpgradeToolStandIn& UpgradeToolStandIn::WaitForFile(const std::string& path) {
    const int polls = TmuxPane::kWaitMilliseconds / kPollMilliseconds;
    body_ += "for ((i = 0; i < " + std::to_string(polls) + "; ++i)); do [ -e " + BashWord(path) +
             " ] && break; sleep " + kPollSeconds + "; done\n";
    return *this;
}

std::string UpgradeToolStandIn::Install(int status) {
    // body_ is kept, so a later call writes the earlier steps again plus those added since.
    return folder_.Add(name_, body_ + "exit " + std::to_string(status));
}

std::vector<std::vector<std::string>> UpgradeToolStandIn::Calls() const {
    return folder_.Calls(name_);
}

std::string ErrorPayload(const Common::Error& error) {
    uint32_t length = 0;
    const std::unique_ptr<unsigned char[]> bytes = Common::SerializeError(error, length);
    // Padded base64 takes four characters per started group of three bytes: 4 bytes give (4 + 2) /
    // 3 * 4 = 8.
    std::string text((length + 2) / 3 * 4, '\0');
    char* end = Common::Base64Encode(text.data(), bytes.get(), bytes.get() + length,
                                     Common::kBase64StandardAlphabet, true);
    text.resize(end - text.data());
    return text;
}

bool RegisterUpgradeTool(const std::string& path) {
    return !Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, u"Software\\Veltran\\UpgradeTool",
                                     u"executable", Common::U16StringFromUtf8(path.c_str()))
                .Failed();
}

bool UseUpgradeToolResources() {
    si_dir* archive = OpenZipFile(MemoryFileWith(BuildZip({{"resource.xml", kResources}})));
    if (archive == nullptr) return false;
    Common::detail::SetResourceDirForTesting(archive);
    const bool named = Common::FindStringResource("upgrade_root_regkey") != nullptr;
    // Takes the archive out again; the lookup above has already run against it.
    Common::detail::SetResourceDirForTesting(nullptr);
    return named;
}

namespace {

// A test program that links the stand-in reads the tool's names before its first test: other
// tests of the program read "resource.xml" too, and whoever reads it first fixes it for the run.
class UpgradeToolResources : public testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(UseUpgradeToolResources()); }
};

// Runs during static initialisation, ahead of main; googletest owns and deletes the object.
const testing::Environment* const kUpgradeToolResources =
    testing::AddGlobalTestEnvironment(new UpgradeToolResources);

}  // namespace

}  // namespace test_support

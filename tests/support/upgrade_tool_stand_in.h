// The agent's upgrade tool as the tests see it: a fake program (FakeProgramFolder) that writes
// chosen bytes on its standard output and standard error in the order given, in one write, byte
// by byte or once a file exists, and ends with a chosen status; and the registry value and named
// resources through which the installer finds it.
#pragma once

#include <string>
#include <vector>

#include "core/common/error.h"
#include "tests/support/fake_programs.h"

namespace test_support {

class UpgradeToolStandIn {
public:
    // The program `name` in the folder `dir` (created); both may hold blanks and quotes.
    explicit UpgradeToolStandIn(const std::string& dir, const std::string& name = "upgrade-tool");

    UpgradeToolStandIn& Out(const std::string& bytes);
    // One write per byte.
    UpgradeToolStandIn& OutByteByByte(const std::string& bytes);
    UpgradeToolStandIn& Err(const std::string& bytes);
    // Goes on once `path` exists, or after TmuxPane's wait limit.
    UpgradeToolStandIn& WaitForFile(const std::string& path);

    // Writes the program, which ends with `status` after the steps above; its path.
    std::string Install(int status);
    // The argument vectors of its runs so far; element 0 is its path.
    std::vector<std::vector<std::string>> Calls() const;

private:
    // The bytes in a data file of their own, as a quoted bash word.
    std::string Data(const std::string& bytes);

    FakeProgramFolder folder_;
    std::string name_;
    std::string body_;
    int pieces_ = 0;
};

// The "ErrorPayload" of a message: the serialized error in padded standard base64.
std::string ErrorPayload(const Common::Error& error);

// Registers `path` as the tool's location in the registry (whose system directory the caller
// has pointed at a private directory); false when the registry refused it.
bool RegisterUpgradeTool(const std::string& path);

// Makes this process's "resource.xml" name the registry value of the tool. It is read once per
// process: call this before anything else reads it. False when it had been read already. Test
// programs that link the stand-in call it before their first test.
bool UseUpgradeToolResources();

}  // namespace test_support

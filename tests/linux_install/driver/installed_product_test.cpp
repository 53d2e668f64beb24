// The installed product as its uninstaller tells it: fake uninstallers that record their
// arguments, with the description of an older product beside them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/install_method_detail.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/fake_programs.h"
#include "tests/support/temp_dir.h"

namespace {

using Calls = std::vector<std::vector<std::string>>;
using Commands = std::vector<std::string>;

// Makes one string of all four fields, so a single EXPECT_EQ compares the whole product and prints
// both sides readably. The kind appears as its number.
std::string Describe(const ProductInfo& info) {
    return std::to_string(info.kind) + " " + std::to_string(info.major) + "." +
           std::to_string(info.minor) + "." + std::to_string(info.build);
}

// The uninstaller's answers: "--product-info" and "-v" print their output and exit with their
// status.
std::string Uninstaller(const std::string& product_info, int product_info_status,
                        const std::string& version, int version_status = 0) {
    // printf '%s' adds no line break, so each case decides whether its answer ends with one. The
    // answers stand in single quotes and so must not contain any. Any other argument exits with
    // 64.
    return "case \"$1\" in\n--product-info) printf '%s' '" + product_info + "'; exit " +
           std::to_string(product_info_status) + ";;\n-v) printf '%s' '" + version + "'; exit " +
           std::to_string(version_status) + ";;\nesac\nexit 64";
}

// What an uninstaller prints that doesn't know the option. Some cases pair it with status 0, so
// the exit status alone can't tell it from a real answer.
const char kUsage[] = "Usage: uninstall [-u] [--purge]\n";
// For a product of major 11 the ManagementConsole feature decides the kind: this description makes
// it standalone, and kAdvanced, which lacks the feature, makes it advanced.
const char kStandalone[] =
    "<msidb><feature_def name=\"KeepwellAgent\"/><feature_def name=\"Other\"/>"
    "<feature_def name=\"ManagementConsole\"/></msidb>";
const char kAdvanced[] = "<msidb><feature_def name=\"KeepwellAgent\"/></msidb>";

class InstalledProductTest : public testing::Test {
protected:
    InstalledProductTest() {
        // The observer holds `this`, so the destructor has to take it away again, or a later
        // command would write into a destroyed commands_.
        Engine::detail::SetCommandObserverForTesting(
            [this](const std::string& command) { commands_.push_back(command); });
    }
    ~InstalledProductTest() override { Engine::detail::SetCommandObserverForTesting(nullptr); }

    test_support::FakeDriverScope driver_;
    test_support::TempDir dir_;
    Commands commands_;
};

// The answer to "--product-info" is final if it exits with 0 and isn't a usage text, even when it
// can't be read: "nothing to say" gives an unknown 0.0.0 and "-v" is not asked. Otherwise the
// version's major decides the kind: 12 is cloud, 11 depends on the description, 10 is advanced and
// 13 is unknown. Unlike an 11 of unknown kind, which keeps its numbers, a 13 comes back as 0.0.0.
TEST_F(InstalledProductTest, AsksTheProductInfoAndElseTheVersionOfAnOlderUninstaller) {
    struct Case {
        const char* what;
        std::string body;
        const char* description;  // product_install.xml beside it, or null
        ProductInfo product;
        // Whether "-v" has to be run after "--product-info".
        bool asks_version;
    };
    // In "a failed product info, then a 12" the first answer reads well as 12.5.1, but its status
    // of 1 discards it, and the result is the 12.0.9 that "-v" prints. A version needs three
    // numbers, so "12.0" isn't enough.
    const Case kCases[] = {
        {"the product info",
         Uninstaller("QB_CLOUD 12.0.11010\n", 0, ""),
         nullptr,
         {QB_CLOUD, 12, 0, 11010},
         false},
        {"an unknown word in the product info",
         Uninstaller("QB_FUTURE 14.1.2\n", 0, ""),
         nullptr,
         {QB_UNKNOWN, 14, 1, 2},
         false},
        {"product info that does not read",
         Uninstaller("nothing to say", 0, "12.0.5"),
         nullptr,
         {QB_UNKNOWN, 0, 0, 0},
         false},
        {"a usage answer, then a standalone 11",
         Uninstaller(kUsage, 0, "11.7.50064\n"),
         kStandalone,
         {QB_STANDALONE, 11, 7, 50064},
         true},
        {"an advanced 11 without the console",
         Uninstaller(kUsage, 0, "11.7.50064\n"),
         kAdvanced,
         {QB_ADVANCED, 11, 7, 50064},
         true},
        {"an 11 without its description",
         Uninstaller(kUsage, 0, "11.4.1"),
         nullptr,
         {QB_UNKNOWN, 11, 4, 1},
         true},
        {"an 11 whose description does not parse",
         Uninstaller(kUsage, 0, "11.4.1"),
         "<msidb>",
         {QB_UNKNOWN, 11, 4, 1},
         true},
        {"a failed product info, then a 12",
         Uninstaller("QB_CLOUD 12.5.1", 1, "12.0.9"),
         nullptr,
         {QB_CLOUD, 12, 0, 9},
         true},
        {"an older major is advanced",
         Uninstaller(kUsage, 1, "10.0.1"),
         nullptr,
         {QB_ADVANCED, 10, 0, 1},
         true},
        {"a newer major is unknown",
         Uninstaller(kUsage, 1, "13.0.1"),
         nullptr,
         {QB_UNKNOWN, 0, 0, 0},
         true},
        {"a version of two numbers",
         Uninstaller(kUsage, 1, "12.0"),
         nullptr,
         {QB_UNKNOWN, 0, 0, 0},
         true},
        {"a failed version",
         Uninstaller(kUsage, 1, "12.0.9", 1),
         nullptr,
         {QB_UNKNOWN, 0, 0, 0},
         true},
        {"a usage answer to the version",
         Uninstaller(kUsage, 1, kUsage),
         nullptr,
         {QB_UNKNOWN, 0, 0, 0},
         true},
    };
    for (const Case& c : kCases) {
        // A new folder for each case, so that no product_install.xml of an earlier case lies
        // beside the next uninstaller.
        const test_support::TempDir dir;
        const test_support::FakeProgramFolder product(dir.Join("uninstall"));
        const std::string path = product.Add("uninstall", c.body);
        if (c.description != nullptr) dir.WriteFile("uninstall/product_install.xml", c.description);
        // The fixture lives through the whole loop, so the commands of the case before have to go.
        commands_.clear();

        EXPECT_EQ(Describe(DetectInstalledProduct(path)), Describe(c.product)) << c.what;
        // The order counts: the product info is asked first. Error output is dropped in both
        // commands, and a path of plain characters goes into them without quotes.
        Commands expected = {path + " --product-info 2>/dev/null"};
        Calls calls = {{path, "--product-info"}};
        if (c.asks_version) {
            expected.push_back(path + " -v 2>/dev/null");
            calls.push_back({path, "-v"});
        }
        EXPECT_EQ(commands_, expected) << c.what;
        // commands_ holds the command lines as given to the shell, while this list holds the
        // arguments the script really received.
        EXPECT_EQ(product.Calls("uninstall"), calls) << c.what;
    }
}

TEST_F(InstalledProductTest, NothingIsInstalledWithoutAnExecutableUninstaller) {
    const std::string plain = dir_.WriteFile("plain", "#!/bin/sh\necho QB_CLOUD 12.0.1\n");
    // The script would answer with a cloud product if it were run. Without its execute bit it
    // counts as not installed, and the empty commands_ below shows that it wasn't even tried.
    chmod(plain.c_str(), 0644);
    for (const std::string& path : {std::string(), dir_.Join("missing"), plain}) {
        const ProductInfo info = DetectInstalledProduct(path);
        EXPECT_EQ(Describe(info), Describe({QB_NONE, 0, 0, 0})) << path;
    }
    EXPECT_EQ(commands_, Commands());
}

TEST_F(InstalledProductTest, APathWithShellCharactersRunsOnlyTheUninstaller) {
    // The folder's name has a single quote of its own, so merely putting quotes around the path
    // would not keep the shell from running the rest of it.
    const test_support::FakeProgramFolder product(dir_.Join("it's; touch PWNED; $(touch PWNED)"));
    const std::string path = product.Add("uninstall", Uninstaller(kUsage, 0, "12.0.7"));
    // What an unquoted path would run lands in the current directory.
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    const ProductInfo info = DetectInstalledProduct(path);
    // Goes back before any check and before dir_ is removed, so later tests don't run in a deleted
    // folder.
    EXPECT_EQ(chdir(previous), 0);
    free(previous);
    EXPECT_EQ(Describe(info), Describe({QB_CLOUD, 12, 0, 7}));
    EXPECT_EQ(product.Calls("uninstall"), Calls({{path, "--product-info"}, {path, "-v"}}));
    EXPECT_NE(access(dir_.Join("PWNED").c_str(), F_OK), 0);
    // An ASSERT, because the next line reads commands_[0].
    ASSERT_EQ(commands_.size(), 2u);
    // The command begins with a quote here, unlike the plain paths of the cases above.
    EXPECT_EQ(commands_[0].find('\''), 0u) << commands_[0];
}

}  // namespace

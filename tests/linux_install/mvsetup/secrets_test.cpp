// The secrets of the command line reach the tools that need them and nothing else: after an
// install with an account, a proxy and the qdm role, a reinstall with a token and an uninstall,
// none of them (nor the password's base64 form) is in the log, on the console or in any file
// that the runs wrote, except the proxy's password in the registry file that keeps the proxy,
// which only root and the agent's group can read.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/sample_machine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/throwaway_root.h"

namespace {

using test_support::Holds;
using test_support::RunInstaller;
using test_support::RunResult;
using test_support::SampleMachine;

// The values differ from one another and none is part of another, so a match in a file points to
// exactly one of them.
constexpr char kPassword[] = "Account-secret-Q7v";
constexpr char kProxyPassword[] = "Proxy-secret-M2k";
constexpr char kQmsPassword[] = "Qms-secret-Z9t";
constexpr char kToken[] = "Token-secret-H4w";
// The base64 forms that the registration tool and the role shell receive.
constexpr char kPasswordBase64[] = "QWFry9GsmF5vUGIvGJNaYXp4";
// Both encoded forms are written out by hand and must be changed together with their passwords.
// With a stale one the search would look for a text that cannot occur and would pass without
// checking anything. The 14 bytes of the qms password give 20 characters, the last a padding "=".
constexpr char kQmsPasswordBase64[] = "UW2nLRJtM6PsdM3kKIF=";

TEST(MvsetupSecretsTest, NoSecretIsWrittenDownButTheProxysInItsRegistryFile) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    // The keys are labels for the failure messages, which name the kind of secret and the file it
    // was found in.
    const std::map<std::string, std::string> kSecrets = {
        {"password", kPassword},
        {"proxy password", kProxyPassword},
        {"qms password", kQmsPassword},
        {"token", kToken},
        {"password in base64", kPasswordBase64},
        {"qms password in base64", kQmsPasswordBase64}};
    SampleMachine machine;
    machine.Run([&] {
        SampleMachine::Prepare(
            {{"password", kPassword}, {"token", kToken}, {"qms-password", kQmsPassword}});
        // The results are kept until the end, because the output of every run is searched for all
        // the secrets, including those passed to another run.
        std::vector<RunResult> runs;
        runs.push_back(
            RunInstaller(test_support::QuickMvsetupPath(), {"--auto",
                                                            "--packages-bundle",
                                                            test_support::SampleBundlePath(),
                                                            "--login",
                                                            "user",
                                                            "--password",
                                                            kPassword,
                                                            "--http-proxy-host",
                                                            "proxy.test",
                                                            "--http-proxy-login",
                                                            "proxy-user",
                                                            "--http-proxy-password",
                                                            kProxyPassword,
                                                            "--qdm",
                                                            "--qms-address",
                                                            "qms.test",
                                                            "--qms-login",
                                                            "qms-user",
                                                            "--qms-password",
                                                            kQmsPassword}));
        runs.push_back(
            RunInstaller(test_support::QuickMvsetupPath(),
                         {"--auto", "--packages-bundle", test_support::SampleBundlePath(),
                          "--token", kToken, "--nimbrel", "https://service.test"}));
        // Without --purge, so the configuration stays and the registry file with the proxy is
        // still there for the search below.
        runs.push_back(RunInstaller(test_support::kUninstallerPath, {"--auto"}));
        // Comes before the search, since a run that failed early would have written little and
        // could hide a leak.
        for (const RunResult& run : runs) EXPECT_EQ(run.exit_code, 0) << run.out << run.err;

        // Each tool received its secret.
        const std::string calls = test_support::ReadFileOrDie(test_support::kStandInCalls);
        for (const char* received :
             {"RegisterAgent register zvs address=https://cloud.veltran.com login=user "
              "password=expected",
              "veltsh init_qdm.py address=qms.test login=qms-user qms-password=expected",
              "RegisterAgent register zvs address=https://service.test login= token=expected"})
            EXPECT_TRUE(Holds(calls, received)) << received << "\n" << calls;

        for (const auto& [what, secret] : kSecrets) {
            SCOPED_TRACE(what);
            for (const RunResult& run : runs) {
                EXPECT_FALSE(Holds(run.out, secret));
                EXPECT_FALSE(Holds(run.err, secret));
            }
        }
        // Every file that the runs wrote, the log and the registry included.
        int proxy_files = 0;
        // Counts the files read, so that the search can be shown to have covered something.
        int searched = 0;
        for (const std::string& layer : test_support::ThrowawayRoot::WrittenLayers()) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(layer)) {
                // is_regular_file() follows links, so links have to be excluded separately; their
                // targets may lie outside the layer. Directories and special files are skipped
                // because they have no content to search.
                if (!entry.is_regular_file() || entry.is_symlink()) continue;
                ++searched;
                const std::string content = test_support::ReadFileOrDie(entry.path());
                for (const auto& [what, secret] : kSecrets) {
                    if (!Holds(content, secret)) continue;
                    // The exception needs both the proxy password and this file name. Another
                    // secret in Global.config, or the proxy password in another file, still goes
                    // on to ADD_FAILURE.
                    if (secret == std::string(kProxyPassword) &&
                        entry.path().filename() == "Global.config") {
                        ++proxy_files;
                        struct stat st;
                        ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
                        // getgrnam gives null when the group does not exist, which is tested
                        // before its id is used.
                        const group* agents = getgrnam("veltran");
                        // Two states are accepted: mode 0640 with the group veltran, or mode 0600
                        // with whatever group. So 0640 with a different group fails, and so does
                        // 0644.
                        const bool group_only = agents != nullptr && st.st_gid == agents->gr_gid &&
                                                (st.st_mode & 07777) == 0640;
                        EXPECT_TRUE(group_only || (st.st_mode & 07777) == 0600)
                            << std::oct << (st.st_mode & 07777);
                        EXPECT_EQ(st.st_uid, 0u);
                        continue;
                    }
                    // Does not stop the search, so one run of the test lists every place where a
                    // secret was found.
                    ADD_FAILURE() << what << " in " << entry.path();
                }
            }
        }
        // Exactly one: 0 would mean that the proxy was not stored or that the search missed its
        // file, and then the exception above would have checked nothing.
        EXPECT_EQ(proxy_files, 1);
        // Without a lower bound an empty list of layers would let the whole search pass.
        EXPECT_GT(searched, 10);
    });
}

}  // namespace

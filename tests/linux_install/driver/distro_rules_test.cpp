// The distribution rules of "def_config" from the resource archive, and the detection over
// identifying files below a temporary system root.
#include "linux_install/driver/distro_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/linux_install/driver/system_root_scope.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;
using test_support::SystemRootScope;

// With every bit set, DistroFlags answers whether the detected rule has any flag at all.
constexpr uint32_t kAllFlags = 0xFFFFFFFF;

// The log lines, without the empty lines that the texts ending in a line feed leave.
Lines Logged(const test_support::LogCapture& log) {
    Lines lines;
    for (const std::string& line : log.Messages()) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// log_ is built after machine_, so it records only what follows the setup of the temporary root.
// Tests that run many cases use a log or a root of their own inside the loop.
class DistroRulesTest : public testing::Test {
protected:
    SystemRootScope machine_;
    test_support::LogCapture log_;
};

// Covers the parser through the detection: the file on the machine stays the same and only the
// rules change, so a different result comes from the text of the rules alone.
TEST_F(DistroRulesTest, ReadsEachSettingOfTheRules) {
    // Each case's rules make "x" the distribution when x's file and text are set, so that its
    // flags can be read.
    const std::string kIdentified = "x.file=/etc/x-release\nx.substr=X Linux\n";
    struct Case {
        const char* what;
        std::string rules;
        // The name is spelled as on the rule's first line: "X.FILE" followed by "x.Substr" makes
        // one rule named "X".
        const char* detected;  // null: none
        uint32_t flags;
        // Compared as a whole and in order, so an extra message fails the case just as a missing
        // one does.
        Lines log;
    };
    // Flags are compared as bits but logged in decimal: 0x880 is 0x800 | 0x80 and appears as 2176.
    // A repeated setting replaces the earlier value instead of being merged with it: LV_MANUAL
    // (0x1) and then LV_VIRTUOZZO (0x4) on separate lines give 4, while both on one line give 5.
    const Case kCases[] = {
        {"flags joined by bars, blanks around",
         kIdentified + "x.flags= LV_DKMS_NO_CLEAN_KERNEL | LV_USE_CIFS_MOUNT\n",
         "x",
         0x880,
         {"x system detected, flags = 2176"}},
        {"flags in any case, joined by a comma",
         kIdentified + "x.flags=lv_manual,LV_VIRTUOZZO\n",
         "x",
         0x5,
         {"x system detected, flags = 5"}},
        {"the default flag alone",
         kIdentified + "x.flags=LV_DEFAULT\n",
         "x",
         0,
         {"x system detected, flags = 0"}},
        {"an unknown flag adds nothing",
         kIdentified + "x.flags=LV_BOGUS|LV_MANUAL\n",
         "x",
         0x1,
         {"unknown flag: LV_BOGUS", "x system detected, flags = 1"}},
        {"a tab does not separate flags",
         kIdentified + "x.flags=LV_MANUAL\tLV_VIRTUOZZO\n",
         "x",
         0,
         {"unknown flag: LV_MANUAL\tLV_VIRTUOZZO", "x system detected, flags = 0"}},
        {"an unknown parameter still makes its rule",
         "w.foo=1\n" + kIdentified,
         "x",
         0,
         {"unknown parameter: foo", "Broken linux description: w", "x system detected, flags = 0"}},
        {"a blank before the equals sign makes another parameter",
         "x.file=/etc/x-release\nx.substr =X Linux\n",
         nullptr,
         0,
         {"unknown parameter: substr ", "Broken linux description: x", "Unknown system detected"}},
        {"an empty value is refused and makes no rule",
         "w.file=  \t\r\n" + kIdentified,
         "x",
         0,
         {"bad value: w.file=", "x system detected, flags = 0"}},
        {"distr is skipped silently, any other key without a dot is not",
         "distr=Something\nDISTR=Other\nrelease=7\n" + kIdentified,
         "x",
         0,
         {"unknown parameter: release", "x system detected, flags = 0"}},
        {"a later line replaces an earlier one",
         kIdentified + "x.flags=LV_MANUAL\nx.substr=Y Linux\nx.flags=LV_VIRTUOZZO\nx.substr=X "
                       "Linux 1\n",
         "x",
         0x4,
         {"x system detected, flags = 4"}},
        {"names and parameters in any case are one rule",
         "X.FILE=/etc/x-release\nx.Substr=X Linux\nX.flags=LV_UTF8_CHECK\n",
         "X",
         0x1000,
         {"X system detected, flags = 4096"}},
        {"comments, blank lines, lines without '=' and CR line ends",
         "# x.file=/etc/other\n\n  \t\r\n\t# x.substr=Other\r\nnot a setting\r\n"
         "  x.file=/etc/x-release \t\r\nx.substr=X Linux\r\nx.flags=LV_MANUAL\r\n",
         "x",
         0x1,
         {"x system detected, flags = 1"}},
    };
    machine_.Write("/etc/x-release", "X Linux 1.0\n");
    for (const Case& c : kCases) {
        // A detected rule is kept for later queries, so without this call each case after the
        // first would get the rule of an earlier one.
        Driver::detail::ForgetDistroForTesting();
        SystemRootScope::UseRules(c.rules);
        // Hides the fixture's log_ on purpose, so that the comparison below sees the messages of
        // this case alone.
        const test_support::LogCapture log;
        const DistroRule* rule = DetectDistro();
        if (c.detected == nullptr) {
            // DistroFlags is not asked in this branch: with nothing detected it would search again
            // and log the messages another time.
            EXPECT_EQ(rule, nullptr) << c.what;
        } else if (rule == nullptr) {
            ADD_FAILURE() << c.what << ": nothing detected";
        } else {
            EXPECT_EQ(rule->name, c.detected) << c.what;
            EXPECT_EQ(rule->flags, c.flags) << c.what;
            // A rule without flags answers false even to the full mask, so false does not mean
            // that no distribution was found.
            EXPECT_TRUE(DistroFlags(kAllFlags) == (c.flags != 0)) << c.what;
        }
        // Also shows that the DistroFlags query above used the kept rule, as a new search would
        // have logged a second "detected" line.
        EXPECT_EQ(Logged(log), c.log) << c.what;
    }
}

// The order of the rules decides, not the order of the lines in the file. An empty or absent file
// is passed over, "Third" stands on the third line and is not seen, and "second" wins over "also"
// although the text of "also" stands on the first line.
TEST_F(DistroRulesTest, TheFirstRuleWhoseFileHoldsItsTextInItsFirstTwoLinesWins) {
    SystemRootScope::UseRules(
        "empty.file=/etc/empty-release\nempty.substr=Linux\n"
        "absent.file=/etc/absent-release\nabsent.substr=Linux\n"
        "third.file=/etc/long-release\nthird.substr=Third\n"
        "second.file=/etc/long-release\nsecond.substr=Second\nsecond.flags=LV_MANUAL\n"
        "also.file=/etc/long-release\nalso.substr=Linux\nalso.flags=LV_VIRTUOZZO\n");
    machine_.Write("/etc/empty-release", "");
    machine_.Write("/etc/long-release", "Linux release\nSecond line\nThird line\n");

    ASSERT_NE(DetectDistro(), nullptr);
    EXPECT_STREQ(GetDistroName(), "second");
    EXPECT_TRUE(DistroFlags(0x1));
    // The flag of the later rule "also", which would match as well; flags of other matching rules
    // are not added.
    EXPECT_FALSE(DistroFlags(0x4));
    // Found once and kept: a changed file changes nothing, and nothing more is logged.
    machine_.Write("/etc/long-release", "Third\n");
    EXPECT_EQ(DetectDistro()->name, "second");
    EXPECT_EQ(Logged(log_), Lines({"second system detected, flags = 1"}));
}

// A failed search is not remembered, so a query made after the rules or files change can still
// succeed.
TEST_F(DistroRulesTest, WithoutAMatchEveryQueryIsFalseAndSearchesAgain) {
    SystemRootScope::UseRules("x.file=/etc/x-release\nx.substr=X Linux\nx.flags=LV_MANUAL\n");
    machine_.Write("/etc/x-release", "Other Linux\n");
    EXPECT_FALSE(DistroFlags(kAllFlags));
    EXPECT_FALSE(DistroFlags(0x1));
    EXPECT_EQ(DetectDistro(), nullptr);
    EXPECT_EQ(GetDistroName(), nullptr);
    // Three lines for four queries: both DistroFlags calls and DetectDistro search, while
    // GetDistroName adds no message. Code that needs the name has to run one of the others first.
    EXPECT_EQ(Logged(log_), Lines(3, "Unknown system detected"));

    // An empty table finds nothing either.
    Driver::detail::ForgetDistroForTesting();
    SystemRootScope::UseRules("# nothing\n");
    EXPECT_FALSE(DistroFlags(kAllFlags));
    EXPECT_EQ(Logged(log_).back(), "Unknown system detected");
}

// No rules are set up at the start, so the first query fails on reading them. That logs two lines,
// the reader's own error and the detection's message around it; GetDistroName adds none.
TEST_F(DistroRulesTest, AMissingDefConfigLeavesTheDistributionUnknownUntilItCanBeRead) {
    EXPECT_FALSE(DistroFlags(kAllFlags));
    EXPECT_EQ(GetDistroName(), nullptr);
    EXPECT_EQ(Logged(log_),
              Lines({"Data file def_config is not found.",
                     "failed to get linux version: Data file def_config is not found."}));

    // No call to forget the earlier result is needed here, because only a detected rule is kept.
    machine_.BeDistribution("LV_MANUAL");
    EXPECT_TRUE(DistroFlags(0x1));
    EXPECT_STREQ(GetDistroName(), "test");
}

TEST_F(DistroRulesTest, TheExtractedCopyNeverStaysInTheTemporaryDirectory) {
    machine_.BeDistribution("LV_MANUAL");
    // An entry planted under the copy's name beforehand is replaced, not written through.
    machine_.tmp().WriteFile("def_config", "planted.file=/etc/test-release\n");
    // The planted text has no substr and names another rule, so detecting "test" shows that the
    // archive's copy was the one read.
    ASSERT_NE(DetectDistro(), nullptr);
    EXPECT_EQ(DetectDistro()->name, "test");
    EXPECT_EQ(test_support::ListDirectory(machine_.tmp().path()), Lines());

    // A temporary directory that cannot be used fails the read, which is tried again later.
    Driver::detail::ForgetDistroForTesting();
    // Kept in a named variable because Options::tmpDir stores only the pointer; the text must live
    // until the option is set back below.
    const std::string missing = machine_.tmp().Join("missing");
    Options::tmpDir = missing.c_str();
    EXPECT_EQ(DetectDistro(), nullptr);
    EXPECT_EQ(Logged(log_).back(),
              "failed to get linux version: Create temp file " + missing + "/def_config error.");
    Options::tmpDir = machine_.tmp().path().c_str();
    // The rules are unchanged and nothing was reset, so this succeeds only because the failed read
    // was not kept.
    EXPECT_NE(DetectDistro(), nullptr);
    EXPECT_EQ(test_support::ListDirectory(machine_.tmp().path()), Lines());
}

// The rules that mvsetup carries.
std::string ShippedRules() {
    // Reads the rules from the source tree and not from a built archive, so the tests that use
    // them check the file as it is edited.
    return test_support::ReadFileOrDie(std::string(VELTRAN_TEST_SOURCE_DIR) +
                                       "/../linux_install/driver/resources/def_config");
}

// Feeds the shipped text straight to the parser, without an archive or a detection, so that the
// whole table can be examined.
TEST_F(DistroRulesTest, TheShippedRulesDefineThirtyDistributionsInOrder) {
    std::string text = ShippedRules();
    // The stream reads from the string's own buffer, so text must stay alive and unchanged until
    // fclose.
    FILE* rules = fmemopen(&text[0], text.size(), "r");
    ASSERT_NE(rules, nullptr);
    DistroRuleTable table;
    ReadDistroConfig(table, rules);
    fclose(rules);

    // Order is part of the rules' meaning, since the first match wins: a special rule such as
    // "sles12" has to stand before the general "sles". A new distribution must be entered here at
    // its exact place.
    const Lines kNames = {"vzlinux", "virtuozzo", "mdk10",  "mdk",    "deb",    "alt",
                          "suse80",  "sles9",     "suse91", "suse92", "suse93", "sles12",
                          "sles",    "sled",      "suse11", "suse12", "suse13", "suseleap42",
                          "rhel3",   "rhel4",     "rhel5",  "rhel6",  "rhel7",  "fc4",
                          "fc5",     "fc",        "esx25",  "esx3",   "ubuntu", "mint"};
    Lines names;
    for (const DistroRule& rule : table) {
        names.push_back(rule.name);
        // A rule needs both settings to be usable; one that lacks either is reported as a broken
        // description.
        EXPECT_TRUE(rule.file && rule.substr) << rule.name;
    }
    EXPECT_EQ(names, kNames);
    EXPECT_EQ(Logged(log_), Lines()) << "every line of the shipped rules is valid";

    // Stops the test before the fixed indexes 1 and 22 below could reach past the end of a shorter
    // table.
    ASSERT_EQ(table.size(), kNames.size());
    const DistroRule& virtuozzo = table[1];
    EXPECT_EQ(virtuozzo.flags, LV_VIRTUOZZO | LV_BROKEN_AUTOINSTALL | LV_USE_YUM_INSTALL);
    const DistroRule& rhel7 = table[22];
    EXPECT_EQ(*rhel7.file, "/etc/redhat-release");
    EXPECT_EQ(*rhel7.substr, "release 7");
    EXPECT_EQ(rhel7.flags, LV_USE_YUM_INSTALL);
}

TEST_F(DistroRulesTest, TheShippedRulesTellTheDistributions) {
    SystemRootScope::UseRules(ShippedRules());
    struct Case {
        const char* file;
        const char* content;
        const char* name;
    };
    // Each content could suit several rules, so the cases guard the order: version 12 gets its own
    // rule, while version 11 has none and falls to "sles". CentOS is told by the same file and
    // release text as Red Hat and becomes "rhel6".
    const Case kCases[] = {
        // Not "rhel3" to "rhel6" before it, nor "fc" after it.
        {"/etc/redhat-release", "Red Hat Enterprise Linux Server release 7.9 (Maipo)\n", "rhel7"},
        {"/etc/redhat-release", "CentOS release 6.10 (Final)\n", "rhel6"},
        {"/etc/SuSE-release", "SUSE Linux Enterprise Server 12 (x86_64)\nVERSION = 12\n", "sles12"},
        {"/etc/SuSE-release", "SUSE Linux Enterprise Server 11 (x86_64)\nVERSION = 11\n", "sles"},
        {"/etc/lsb-release", "DISTRIB_ID=Ubuntu\nDISTRIB_RELEASE=22.04\n", "ubuntu"},
    };
    for (const Case& c : kCases) {
        // A new root for each case, so that a release file of an earlier case cannot match first.
        // The loop makes no call to forget the detected rule and relies on this scope for a fresh
        // start.
        const SystemRootScope machine;
        SystemRootScope::UseRules(ShippedRules());
        machine.Write(c.file, c.content);
        const DistroRule* rule = DetectDistro();
        ASSERT_NE(rule, nullptr) << c.content;
        EXPECT_EQ(rule->name, c.name) << c.content;
    }
}

// Runs the shipped rules against the real files of the machine, and only where the expected answer
// is known.
TEST_F(DistroRulesTest, TheShippedRulesTellDebian12) {
    const std::string release = test_support::ReadFileOrDie("/etc/debian_version");
    // The dot matters: "12.5" goes on, while a version such as "120" or a text without a number
    // skips the test.
    if (release.compare(0, 3, "12.") != 0) GTEST_SKIP() << "not Debian 12: " << release;
    // Replaces the temporary root that the fixture has set, so that the detection reads this
    // machine's own release files.
    Engine::detail::SetSystemRootForTesting("");
    SystemRootScope::UseRules(ShippedRules());
    const DistroRule* rule = DetectDistro();
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->name, "deb");
}

}  // namespace

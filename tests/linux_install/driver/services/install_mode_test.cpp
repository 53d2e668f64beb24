// The install mode's rules as one decision table, and which features an installed product
// lets this run offer.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "linux_install/driver/engine_services.h"

namespace {

// Falls back to the number of the kind when the product has no text, so a failure message still
// tells the products apart.
std::string Describe(const ProductInfo& info) {
    const std::string text = ProductInfoToString(info);
    return text.empty() ? "kind " + std::to_string(info.kind) : text;
}

TEST(InstallModeTest, DecidesHowTheRunRelatesToTheInstalledProduct) {
    // Rows that use this value take the running build's own product as the installer, so their
    // expectations depend on its kind and version.
    const ProductInfo kThis = GetThisProductInfo();
    // The last four flags are the expected answers of InstallMode. In the rows below, an
    // incompatible product always counts as an upgrade too, and a registration that is kept is
    // also kept for the upgrade.
    struct Case {
        const char* rule;
        ProductInfo installed;
        ProductInfo self;
        bool remote;
        bool upgrade;
        bool incompatible;
        bool keeps;
        bool keeps_for_upgrade;
    };
    // Every row but the first two is an upgrade, even a newer installed build: the question is
    // whether the records differ, not which is higher. Neighbouring rows mark the limits. 11.4 is
    // incompatible with version 12 and 11.7 is not. Advanced 12.5 over advanced 12.0 keeps the
    // registration only for the upgrade, but over 12.1 it keeps it in both senses. The two rows of
    // standalone 11.9 over cloud 11.7 differ only in the remote flag, which alone decides whether
    // the registration is kept.
    const Case kCases[] = {
        {"nothing installed", {QB_NONE, 0, 0, 0}, kThis, false, false, false, false, false},
        {"the same record", kThis, kThis, false, false, false, false, false},
        {"an unknown product", {QB_UNKNOWN, 0, 0, 0}, kThis, false, true, true, false, false},
        {"two majors older", {QB_ADVANCED, 10, 0, 1}, kThis, false, true, true, false, false},
        {"12 over 11.4", {QB_STANDALONE, 11, 4, 1}, kThis, false, true, true, false, false},
        {"12 over 11.7", {QB_STANDALONE, 11, 7, 50064}, kThis, false, true, false, false, false},
        {"an advanced edition under a cloud one",
         {QB_ADVANCED, 12, 5, 1},
         kThis,
         false,
         true,
         true,
         false,
         false},
        {"an older cloud version", {QB_CLOUD, 12, 0, 11010}, kThis, false, true, false, true, true},
        {"a newer cloud build", {QB_CLOUD, 12, 5, 12500}, kThis, false, true, false, true, true},
        {"advanced 12.5 over standalone 12.0",
         {QB_STANDALONE, 12, 0, 7},
         {QB_ADVANCED, 12, 5, 0},
         false,
         true,
         false,
         false,
         true},
        {"advanced 12.5 over advanced 12.0",
         {QB_ADVANCED, 12, 0, 7},
         {QB_ADVANCED, 12, 5, 0},
         false,
         true,
         false,
         false,
         true},
        {"advanced 12.5 over advanced 12.1",
         {QB_ADVANCED, 12, 1, 7},
         {QB_ADVANCED, 12, 5, 0},
         false,
         true,
         false,
         true,
         true},
        {"advanced 12.5 over cloud 12.1",
         {QB_CLOUD, 12, 1, 7},
         {QB_ADVANCED, 12, 5, 0},
         false,
         true,
         false,
         false,
         false},
        {"advanced 12.0 over standalone 11.7",
         {QB_STANDALONE, 11, 7, 1},
         {QB_ADVANCED, 12, 0, 0},
         false,
         true,
         false,
         false,
         false},
        {"standalone 12 over standalone 11.7",
         {QB_STANDALONE, 11, 7, 1},
         {QB_STANDALONE, 12, 0, 0},
         false,
         true,
         false,
         false,
         false},
        {"standalone 12 over another standalone 12",
         {QB_STANDALONE, 12, 0, 5},
         {QB_STANDALONE, 12, 0, 9},
         false,
         true,
         false,
         true,
         true},
        {"standalone over cloud, installed remotely",
         {QB_CLOUD, 11, 7, 1},
         {QB_STANDALONE, 11, 9, 0},
         true,
         true,
         false,
         true,
         true},
        {"standalone over cloud, installed here",
         {QB_CLOUD, 11, 7, 1},
         {QB_STANDALONE, 11, 9, 0},
         false,
         true,
         false,
         false,
         false},
        {"this installer of an unknown kind",
         {QB_CLOUD, 12, 0, 1},
         {QB_UNKNOWN, 12, 5, 0},
         false,
         true,
         false,
         false,
         false},
    };
    for (const Case& c : kCases) {
        // The package set is the same for all rows, since this table varies only the two products
        // and the remote flag.
        const InstallMode mode(c.installed, c.self, {"KeepwellAgent"}, c.remote);
        // Names the rule and both products, because all rows share the same four checks and a
        // failure would not otherwise show its row.
        const std::string what =
            std::string(c.rule) + ": " + Describe(c.installed) + " under " + Describe(c.self);
        EXPECT_EQ(mode.IsUpgrade(), c.upgrade) << what;
        EXPECT_EQ(mode.IsIncompatible(), c.incompatible) << what;
        EXPECT_EQ(mode.KeepsRegistration(), c.keeps) << what;
        EXPECT_EQ(mode.KeepsRegistrationForUpgrade(), c.keeps_for_upgrade) << what;
    }
}

TEST(InstallModeTest, OffersTheFeaturesThatTheInstalledProductsHave) {
    const ProductInfo kThis = GetThisProductInfo();
    // Differs from this installer's record, so the rows that use it are upgrades, where the
    // recorded packages limit what is offered.
    const ProductInfo kCloud120{QB_CLOUD, 12, 0, 11010};
    using Packages = std::set<std::string>;
    // `packages` is what the installed product has recorded, and `feature` is the one this run
    // would like to offer.
    struct Case {
        const char* what;
        ProductInfo installed;
        Packages packages;
        const char* feature;
        bool allowed;
    };
    // The first two rows allow a feature that the set lacks, because nothing is being upgraded,
    // and an empty set sets no limit either. Otherwise the feature must be in the set, with two
    // exceptions. "Tollivane" is also allowed beside "KeepwellAgent", but only when the installed
    // product is a cloud one of version 12.0: 12.1 or an advanced 12.0 refuses it. The server is
    // allowed through "ManagementConsole", and the reverse does not hold.
    const Case kCases[] = {
        {"a fresh install", {QB_NONE, 0, 0, 0}, {"KeepwellAgent"}, "Tollivane", true},
        {"a reinstall", kThis, {"KeepwellAgent"}, "Tollivane", true},
        {"no recorded package", kCloud120, {}, "Tollivane", true},
        {"an installed feature", kCloud120, {"KeepwellAgent"}, "KeepwellAgent", true},
        {"a feature not installed", kCloud120, {"KeepwellAgent"}, "OracleAgentFeature", false},
        {"the virtualization agent beside a 12.0 cloud agent",
         kCloud120,
         {"KeepwellAgent"},
         "Tollivane",
         true},
        {"the virtualization agent without the agent",
         kCloud120,
         {"OracleAgentFeature"},
         "Tollivane",
         false},
        {"the virtualization agent beside a 12.1 cloud agent",
         {QB_CLOUD, 12, 1, 1},
         {"KeepwellAgent"},
         "Tollivane",
         false},
        {"the virtualization agent beside a 12.0 advanced agent",
         {QB_ADVANCED, 12, 0, 1},
         {"KeepwellAgent"},
         "Tollivane",
         false},
        {"the server through its console's package",
         kCloud120,
         {"ManagementConsole"},
         "VeltranCentralizedManagementServer",
         true},
        {"the server without it",
         kCloud120,
         {"KeepwellAgent"},
         "VeltranCentralizedManagementServer",
         false},
        {"the console through the server's package",
         kCloud120,
         {"VeltranCentralizedManagementServer"},
         "ManagementConsole",
         false},
    };
    for (const Case& c : kCases) {
        // Self is this installer and remote is false in every row, so the answer depends only on
        // the installed product, its packages and the feature.
        const InstallMode mode(c.installed, kThis, c.packages, false);
        EXPECT_EQ(mode.IsFeatureAllowed(c.feature), c.allowed) << c.what;
    }
}

}  // namespace

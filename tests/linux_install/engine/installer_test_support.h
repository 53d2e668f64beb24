// The installer object over a temporary machine: real rpm with the private database in a
// temporary root, the product description in the resource archive, bundles of tiny RPMs, and
// the records it writes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/file/unix/file_name.h"
#include "linux_install/engine/custom_file.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer.h"
#include "linux_install/engine/installer_detail.h"
#include "tests/linux_install/engine/install_method_scope.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_rpms.h"
#include "tests/support/xml_trees.h"
#include "tests/support/zip_writer.h"

namespace test_support {

inline RpmPackage Tiny(const std::string& name, const std::string& version,
                       std::vector<std::string> requirements = {}) {
    RpmPackage package;
    package.name = name;
    package.version = version;
    package.release = "1";
    package.summary = "Test package " + name;
    package.description = "A package of the installer tests.";
    package.requirements = std::move(requirements);
    return package;
}

// A package whose install ("pre") or removal ("preun") rpm refuses.
inline RpmPackage Refusing(RpmPackage package, const std::string& scriptlet) {
    package.scriptlets = {{scriptlet, "exit 1"}};
    package.release = "2";
    return package;
}

class InstallerMachine {
public:
    InstallerMachine() {
        Engine::detail::SetSystemRootForTesting(root_.path());
        mkdir(root_.Join("tmp").c_str(), 0700);
        tmp_dir_ = root_.Join("tmp");
        Options::tmpDir = tmp_dir_.c_str();
    }
    ~InstallerMachine() {
        Engine::detail::ResetInstallerForTesting();
        Engine::detail::SetSystemRootForTesting("");
    }
    InstallerMachine(const InstallerMachine&) = delete;
    InstallerMachine& operator=(const InstallerMachine&) = delete;

    // Makes `xml` (the root's children) the product description "install.xml".
    void Description(const std::string& children) {
        UseResourceArchive(
            BuildZip({ZipMember("install.xml", "<msidb><product_short>Keepwell</product_short>" +
                                                   children + "</msidb>")}));
    }

    // A bundle of the packages, named as --packages-bundle.
    void Bundle(const std::vector<RpmPackage>& packages) {
        std::vector<ZipMember> members;
        for (const RpmPackage& package : packages)
            members.emplace_back(rpmbuild::RpmFileName(package), ReadFileOrDie(TestRpm(package)),
                                 0);
        bundle_ =
            root_.WriteFile("bundle" + std::to_string(++bundles_) + ".zip", BuildZip(members));
        Options::packagesBundle = bundle_.c_str();
    }

    // One install run as the driver drives it; the uninstaller's file is placed in the uninstall
    // directory.
    void Install(const std::string& features) {
        Installer installer(false);
        installer.SelectComponents(features);
        installer.AddSelectedFeatures();
        installer.GetTransaction().CheckDependencies();
        for (const char16_t* name : {u"uninstall", u"uninstall.xml"})
            installer.GetTransaction().AddCustomFile(
                std::make_unique<CustomFile>(installer.GetUninstallDir(), name));
        record_dir_ = Common::FileNameToSystem(installer.GetUninstallDir().c_str());
        installer.ExecuteTransaction();
        // What the executable copier would have placed.
        WriteAll(record_dir_ + "/uninstall", "#!/bin/sh\n");
    }

    void Uninstall() {
        Options::packagesBundle = nullptr;
        Installer installer(true);
        installer.ExecuteTransaction();
    }

    static void WriteAll(const std::string& path, const std::string& text) {
        FILE* file = fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr) << path;
        fputs(text.c_str(), file);
        fclose(file);
    }

    // "name-version" of the installed packages, sorted.
    std::vector<std::string> Installed() const { return InstalledPackages(scope_.PrivateDb()); }

    // "name-version" of the record's packages in its order.
    std::vector<std::string> Record() const {
        std::vector<std::string> names;
        const auto root = ParseXml(ReadFileOrDie(record_dir_ + "/uninstall.xml"));
        for (const Common::XmlTag* child : root->Children)
            if (child->Name == "package")
                names.push_back(child->GetAttributeString("name", "") + "-" +
                                child->GetAttributeString("version", ""));
        return names;
    }

    // Another product of the maker whose record lists `packages`; returns its directory.
    std::string OtherProduct(const std::string& product, const std::vector<std::string>& packages) {
        const std::string dir = root_.Join("usr/lib/Veltran/" + product + "/uninstall");
        EXPECT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
        std::string xml = "<install-transaction>";
        for (const std::string& name : packages)
            xml += "<package name=\"" + name + "\" version=\"1\"/>";
        root_.WriteFile("usr/lib/Veltran/" + product + "/uninstall/uninstall.xml",
                        xml + "</install-transaction>");
        return dir;
    }

    const std::string& record_dir() const { return record_dir_; }
    const TempDir& root() const { return root_; }
    InstallMethodScope& scope() { return scope_; }

private:
    FakeDriverScope driver_;
    PrivateRpmHome home_;
    TempDir root_;
    InstallMethodScope scope_{root_.path()};
    std::string tmp_dir_;
    std::string bundle_;
    int bundles_ = 0;
    std::string record_dir_;
};

}  // namespace test_support

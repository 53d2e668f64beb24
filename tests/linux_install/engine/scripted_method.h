// What the tests of the install and removal phases share: an install method that records what
// it is asked and answers from the test's lists, and a pool of package descriptions.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "linux_install/engine/install_method.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/package_manager.h"
#include "tests/support/package_texts.h"
#include "tests/support/xml_trees.h"

namespace test_support {

// Calls as "install <name>[ nodeps]", "remove <name>", "installed <capability>".
class ScriptedMethod : public InstallMethod {
public:
    ScriptedMethod() { Init(); }
    void Install(Package& package, rpmProgress*, const bool* skip_check) override {
        const std::string name = Utf8Of(package.GetName());
        calls.push_back("install " + name +
                        (skip_check != nullptr && *skip_check ? " nodeps" : ""));
        if (failing.count(name) != 0) Fail();
    }
    void Remove(Package& package) override {
        const std::string name = Utf8Of(package.GetName());
        calls.push_back("remove " + name);
        if (failing.count(name) != 0) Fail();
    }
    bool IsInstalled(const std::string& capability) override {
        calls.push_back("installed " + capability);
        return present.count(capability) != 0;
    }

    std::set<std::string> present;  // capabilities the system has
    std::set<std::string> failing;  // packages whose install or removal fails
    std::vector<std::string> calls;

protected:
    void Init() override {}

private:
    static void Fail() { throw TransactionError(tmpfile()); }
};

// Package descriptions "name:dep,dep" (version 1) loaded into `manager`.
inline void LoadPool(PackageManager& manager, const std::vector<std::string>& packages) {
    std::string xml = "<install-transaction>";
    for (const std::string& text : packages) {
        const size_t colon = text.find(':');
        xml += "<package name=\"" + text.substr(0, colon) + "\" version=\"1\">";
        size_t start = colon == std::string::npos ? text.size() : colon + 1;
        while (start < text.size()) {
            size_t end = text.find(',', start);
            if (end == std::string::npos) end = text.size();
            xml += "<dependency name=\"" + text.substr(start, end - start) + "\"/>";
            start = end + 1;
        }
        xml += "</package>";
    }
    manager.LoadDescriptions(*ParseXml(xml + "</install-transaction>"));
}

// A transaction of the packages `names` out of `pool`, loaded into `manager` first.
inline std::unique_ptr<InstallTransaction> PoolTransaction(
    const std::shared_ptr<PackageManager>& manager, const std::shared_ptr<InstallMethod>& method,
    bool uninstall, const std::vector<std::string>& pool, const std::vector<std::string>& names) {
    LoadPool(*manager, pool);
    auto transaction = std::make_unique<InstallTransaction>(manager, method, uninstall);
    for (const std::string& name : names)
        transaction->AddPackage(*manager->GetPackages().Find(name));
    return transaction;
}

}  // namespace test_support

// Package texts as UTF-8, and packages of texts only, for the tests of the installation engine's
// packages and features.
#pragma once

#include <string>
#include <vector>

#include "linux_install/engine/package.h"
#include "processor/string.h"

class PackageList;

namespace test_support {

// A package with a summary and a description, as an RPM file's would be: "<name> summary" and
// "<name> description".
class TextPackage : public PackageImpl {
public:
    explicit TextPackage(const std::string& name) : name_(name) {}
    Processor::String Query(int32_t field) override;
    void GetDependencies(DependencyList&) override {}
    uint64_t GetSize() override { return 0; }
    bool IsLocalRpm() override { return false; }

private:
    std::string name_;
};

std::string Utf8Of(const Processor::String& text);

// The names of the list's packages, in order.
std::vector<std::string> PackageNames(const PackageList& list);

}  // namespace test_support

#include "linux_install/engine/package_rpm.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "core/linex/shell_quote.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/command_output.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/name_dependency.h"
#include "processor/converter.h"

namespace {

constexpr int32_t kFieldCount = 6;
const char* const kFieldTags[kFieldCount] = {"NAME",    "SUMMARY", "DESCRIPTION",
                                             "VERSION", "RELEASE", "VENDOR"};

class PackageRPM : public PackageImpl {
public:
    explicit PackageRPM(std::string path) : path_(std::move(path)) {}
    ~PackageRPM() override {
        if (!path_.empty()) unlink(path_.c_str());
    }
    PackageRPM(const PackageRPM&) = delete;
    PackageRPM& operator=(const PackageRPM&) = delete;

    // Reads the name; false when rpm does not read the file.
    bool Check(int* status) {
        fields_[kPackageName] = QueryText(kFieldTags[kPackageName], status);
        cached_[kPackageName] = *status == 0;
        return cached_[kPackageName];
    }

    Processor::String Query(int32_t field) override {
        if (field < 0 || field >= kFieldCount) return Processor::String();
        if (!cached_[field]) {
            fields_[field] = QueryText(kFieldTags[field], nullptr);
            cached_[field] = true;
        }
        return fields_[field];
    }

    void GetDependencies(DependencyList& dependencies) override {
        dependencies.clear();
        for (const std::string& name : QueryList("REQUIRENAME"))
            dependencies.push_back(std::make_unique<NameDependency>(WidenBytes(name)));
    }

    uint64_t GetSize() override {
        return static_cast<uint64_t>(atoll(ReadCommandOutput(QueryCommand("SIZE")).c_str()));
    }

    void GetConflicts(std::vector<std::string>& names) override {
        names = QueryList("CONFLICTNAME");
    }

    const char* GetFilePath() override { return path_.c_str(); }
    bool IsLocalRpm() override { return true; }

private:
    std::string QueryCommand(const char* tag) const {
        return "rpm -qp " + LinuxEx::ShellQuote(path_) + " --queryformat '%{" + tag + "}'";
    }

    std::vector<std::string> QueryList(const char* tag) const {
        return SplitQueryList(ReadCommandOutput("rpm -qp " + LinuxEx::ShellQuote(path_) +
                                                " --queryformat '[%{" + tag + "};]'"));
    }

    // The field as UTF-16, no-break spaces made plain spaces.
    Processor::String QueryText(const char* tag, int* status) const {
        const std::string output = ReadCommandOutput(QueryCommand(tag), status);
        Processor::String text;
        std::unique_ptr<Processor::Converter> converter(
            Processor::CreateConverter(Processor::kUtf8Converter));
        if (converter == nullptr) return text;
        converter->BytesToString(text, output.data(),
                                 static_cast<int32_t>(std::min<size_t>(output.size(), INT32_MAX)));
        text.findAndReplace(Processor::String(u"\u00A0"), Processor::String(u" "));
        return text;
    }

    std::string path_;
    bool cached_[kFieldCount] = {};
    Processor::String fields_[kFieldCount];
};

}  // namespace

std::vector<std::string> SplitQueryList(const std::string& output) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t end; (end = output.find(';', start)) != std::string::npos; start = end + 1)
        pieces.push_back(output.substr(start, end - start));
    return pieces;
}

std::unique_ptr<Package> CreatePackageRPM(const std::u16string& entry_name,
                                          const std::string& directory) {
    std::string name;
    for (const char16_t unit : entry_name) name += static_cast<char>(unit & 0xFF);
    auto package =
        std::make_unique<PackageRPM>(ExtractDataFile(directory.c_str(), name.c_str(), nullptr));
    int status = 0;
    if (!package->Check(&status)) {
        // A file rpm cannot read would pass for a package without a name, size or requirements.
        FatalError error;
        error.Format("Cannot read the RPM package %s (rpm exit status %i).", name.c_str(), status);
        throw error;
    }
    return package;
}

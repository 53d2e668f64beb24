/*
 * Extracts an RPM file into a folder and presents its data as a package. CreatePackageRPM hands
 * the extracted path to a PackageRPM, whose Read asks rpm for all fields in one command and stores
 * them; the getters then answer from memory. The object owns the file, which is deleted with it,
 * also when Read fails and the factory throws.
 */
#include "linux_install/engine/package_rpm.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "core/linex/shell_quote.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/command_output.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/name_dependency.h"
#include "linux_install/engine/rpm_package_query.h"
#include "processor/converter.h"

namespace {

constexpr int32_t kFieldCount = 6;

// A field as UTF-16, no-break spaces made plain spaces.
Processor::String FieldText(const std::string& bytes) {
    Processor::String text;
    std::unique_ptr<Processor::Converter> converter(
        Processor::CreateConverter(Processor::kUtf8Converter));
    if (converter == nullptr) return text;
    // The converter takes a 32-bit length, so longer input is cut at INT32_MAX instead of
    // overflowing it.
    converter->BytesToString(text, bytes.data(),
                             static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX)));
    text.findAndReplace(Processor::String(u"\u00A0"), Processor::String(u" "));
    return text;
}

class PackageRPM : public PackageImpl {
public:
    explicit PackageRPM(std::string path) : path_(std::move(path)) {}
    ~PackageRPM() override {
        if (!path_.empty()) unlink(path_.c_str());
    }
    // A copy would share the path, and the first of the two to go would delete the file under the
    // other.
    PackageRPM(const PackageRPM&) = delete;
    PackageRPM& operator=(const PackageRPM&) = delete;

    // Reads every field; false when rpm does not read the file.
    bool Read(int* status) {
        // The format stands between single quotes, so it must hold none itself. The path is quoted
        // for the shell, and "--" keeps rpm from reading it as an option.
        const std::string output =
            ReadCommandOutput("rpm -qp --queryformat '" + std::string(kRpmPackageQueryFormat) +
                                  "' -- " + LinuxEx::ShellQuote(path_),
                              status);
        RpmPackageFields fields;
        // Members are filled only after both checks, so a failed Read leaves them empty.
        if (*status != 0 || !ReadRpmPackageFields(output, fields)) return false;
        for (int32_t field = 0; field < kFieldCount; ++field)
            fields_[field] = FieldText(fields.texts[field]);
        size_ = fields.size;
        requirements_ = std::move(fields.requirements);
        conflicts_ = std::move(fields.conflicts);
        return true;
    }

    Processor::String Query(int32_t field) override {
        if (field < 0 || field >= kFieldCount) return Processor::String();
        return fields_[field];
    }

    void GetDependencies(DependencyList& dependencies) override {
        dependencies.clear();
        // Makes new objects on each call, which the caller owns; the constructor applies the name
        // rewrites each time.
        for (const std::string& name : requirements_)
            dependencies.push_back(std::make_unique<NameDependency>(WidenBytes(name)));
    }

    uint64_t GetSize() override { return size_; }
    void GetConflicts(std::vector<PackageConflict>& conflicts) override { conflicts = conflicts_; }
    const char* GetFilePath() override { return path_.c_str(); }
    bool IsLocalRpm() override { return true; }

private:
    std::string path_;
    Processor::String fields_[kFieldCount];
    uint64_t size_ = 0;
    std::vector<std::string> requirements_;
    std::vector<PackageConflict> conflicts_;
};

}  // namespace

std::unique_ptr<Package> CreatePackageRPM(const std::u16string& entry_name,
                                          const std::string& directory) {
    std::string name;
    // Keeps the low byte of each unit, so U+00E9 becomes byte 0xE9.
    for (const char16_t unit : entry_name) name += static_cast<char>(unit & 0xFF);
    auto package =
        std::make_unique<PackageRPM>(ExtractDataFile(directory.c_str(), name.c_str(), nullptr));
    int status = 0;
    if (!package->Read(&status)) {
        // A file rpm cannot read would pass for a package without a name, size or requirements.
        FatalError error;
        // The status can be 0 here: rpm succeeded but its output could not be read into fields.
        error.Format("Cannot read the RPM package %s (rpm exit status %i).", name.c_str(), status);
        throw error;
    }
    return package;
}

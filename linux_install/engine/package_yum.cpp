#include "linux_install/engine/package_yum.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/linex/popen.h"
#include "core/linex/shell_quote.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/method_commands.h"

namespace {

constexpr int32_t kNoField = -1;

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, strlen(prefix), prefix) == 0;
}

bool IsBlockHead(const std::string& line) {
    return StartsWith(line, "Installed Packages") || StartsWith(line, "Available Packages");
}

// An entry of "whatprovides": not empty, not indented, no mirror noise, and a ':' past the
// first position.
bool IsEntryHead(const std::string& line) {
    if (line.empty() || isspace(static_cast<unsigned char>(line[0]))) return false;
    if (line.find("Could not retrieve mirrorlist") != std::string::npos ||
        line.find("PYCURL ERROR") != std::string::npos)
        return false;
    const size_t colon = line.find(':');
    return colon != std::string::npos && colon != 0;
}

class PackageYUM : public PackageImpl {
public:
    PackageYUM(std::string spec, int32_t kind) : spec_(std::move(spec)), kind_(kind) {}

    Processor::String Query(int32_t field) override {
        auto stored = fields_.find(field);
        if (stored == fields_.end()) {
            Resolve();
            stored = fields_.emplace(field, Processor::String()).first;
        }
        return stored->second;
    }

    void GetDependencies(DependencyList& dependencies) override { dependencies.clear(); }

    uint64_t GetSize() override {
        if (size_ == 0) Resolve();
        return size_;
    }

    void GetConflicts(std::vector<std::string>& names) override { names.clear(); }

    const char* GetFilePath() override {
        if (name_.empty()) Resolve();
        return kind_ == kYumSpecCapability ? name_.c_str() : spec_.c_str();
    }

    bool IsLocalRpm() override { return false; }

private:
    // The cache-only form first, then yum with its repositories.
    void Resolve() {
        if (!ResolveSpec(true)) ResolveSpec(false);
    }

    bool ResolveSpec(bool cache_only) {
        if (!spec_known_) FindName(cache_only);
        if (name_.empty()) return false;
        const std::vector<std::string> lines =
            ReadCommandLines(std::string("LANG=C yum ") + (cache_only ? "-C" : "") + " info " +
                             LinuxEx::ShellQuote(name_));
        size_t head = 0;
        while (head < lines.size() && !IsBlockHead(lines[head])) ++head;
        if (head + 1 >= lines.size()) return false;
        int32_t current = kNoField;
        // A second reading (for a field yum did not give) replaces the texts instead of
        // appending them again.
        for (const int32_t field :
             {kPackageSummary, kPackageDescription, kPackageVersion, kPackageRelease})
            fields_.erase(field);
        // The block ends with the next head, which belongs to it and ends the current field.
        for (size_t i = head + 1; i < lines.size(); ++i) {
            ReadInfoLine(lines[i], current);
            if (IsBlockHead(lines[i])) break;
        }
        return true;
    }

    void ReadInfoLine(const std::string& line, int32_t& current) {
        const size_t separator = line.find(": ");
        const std::string value =
            separator == std::string::npos ? std::string() : line.substr(separator + 2);
        if (StartsWith(line, "Summary")) {
            current = kPackageSummary;
        } else if (StartsWith(line, "Description")) {
            current = kPackageDescription;
        } else if (StartsWith(line, "Version")) {
            current = kPackageVersion;
        } else if (StartsWith(line, "Release")) {
            current = kPackageRelease;
        } else if (StartsWith(line, "Name")) {
            name_ = value;
            fields_.erase(kPackageName);
            current = kPackageName;
        } else if (StartsWith(line, "Size")) {
            double size = atof(value.c_str());
            if (line.find('M') != std::string::npos)
                size *= 1048576;
            else if (line.find('K') != std::string::npos)
                size *= 1024;
            size_ = static_cast<uint64_t>(size);
            return;
        } else if (!StartsWith(line, " ")) {
            current = kNoField;
        }
        if (current == kNoField || value.empty()) return;
        Processor::String& text = fields_[current];
        if (!text.isEmpty()) text.append(u' ');
        text.append(WidenBytes(value));
    }

    void FindName(bool cache_only) {
        if (kind_ == kYumSpecName) {
            name_ = spec_;
            fields_[kPackageName] = WidenBytes(spec_);
            spec_known_ = true;
            return;
        }
        if (kind_ != kYumSpecCapability) {
            InstallerLog::Info("PackageYUM::ResolveSpec(%s, %d) failed: unknown spec type",
                               spec_.c_str(), kind_);
            spec_known_ = true;
            return;
        }
        const std::vector<std::string> lines =
            ReadCommandLines(std::string("LANG=C yum -q") + (cache_only ? " -C" : "") +
                             " whatprovides " + LinuxEx::ShellQuote(spec_));
        for (size_t i = 0; i < lines.size(); ++i) {
            if (!IsEntryHead(lines[i])) continue;
            const std::string& line = lines[i];
            const size_t end = std::min(line.find_first_of(" \t\n"), line.find(':'));
            name_ = line.substr(0, end);
            fields_[kPackageName] = WidenBytes(name_);
            InstallerLog::Info("Resolved package that provides (%s), the name is %s ",
                               spec_.c_str(), name_.c_str());
            spec_known_ = true;
            return;
        }
    }

    std::string name_;
    uint64_t size_ = 0;
    std::map<int32_t, Processor::String> fields_;
    std::string spec_;
    int32_t kind_;
    bool spec_known_ = false;
};

}  // namespace

std::unique_ptr<Package> CreatePackageYUM(const std::string& spec, int32_t kind) {
    return std::make_unique<PackageYUM>(spec, kind);
}

std::vector<std::string> ReadCommandLines(const std::string& command_line) {
    std::vector<std::string> lines;
    NoteCommand(command_line);
    FILE* stream = LinuxEx::POpen(command_line);
    if (stream == nullptr) {
        InstallerLog::Info("POpen(%s) - failed!", command_line.c_str());
        return lines;
    }
    InstallerLog::Info("POpen(%s) success, result: ", command_line.c_str());
    char piece[4096];
    while (fgets(piece, sizeof piece, stream) != nullptr) {
        const std::string raw = piece;
        lines.push_back(raw.substr(0, raw.find('\n')));
        InstallerLog::Info(" %s", piece);
    }
    LinuxEx::PClose(stream);
    return lines;
}

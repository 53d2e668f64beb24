/*
 * Answers package queries by running yum, parsing what it prints and keeping the result in the
 * object. A query with no stored answer goes to Resolve, which tries ResolveSpec on yum's cache
 * and then, if that fails, with the repositories. ResolveSpec has FindName settle the package name
 * first, because "yum info" is asked by name. The commands run through ReadCommandLines, which
 * also logs them with their output.
 */
#include "linux_install/engine/package_yum.h"

#include <cstdio>
#include <map>

#include "core/linex/popen.h"
#include "core/linex/shell_quote.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/method_commands.h"
#include "linux_install/engine/yum_command.h"
#include "linux_install/engine/yum_output.h"

namespace {

class PackageYUM : public PackageImpl {
public:
    PackageYUM(std::string spec, int32_t kind) : spec_(std::move(spec)), kind_(kind) {}

    Processor::String Query(int32_t field) override {
        auto stored = fields_.find(field);
        if (stored == fields_.end()) {
            Resolve();
            // emplace leaves a text that Resolve has just stored alone and otherwise adds an empty
            // one, so a field yum did not give is not asked for again until a later reading erases
            // the entry.
            stored = fields_.emplace(field, Processor::String()).first;
        }
        return stored->second;
    }

    void GetDependencies(DependencyList& dependencies) override { dependencies.clear(); }

    uint64_t GetSize() override {
        // Zero doubles as "not known yet", so a package whose size yum does not give is resolved
        // again on each call.
        if (size_ == 0) Resolve();
        return size_;
    }

    void GetConflicts(std::vector<PackageConflict>& conflicts) override { conflicts.clear(); }

    const char* GetFilePath() override {
        if (name_.empty()) Resolve();
        // The pointer leads into a member string; for a capability, a later reading that replaces
        // name_ can invalidate it.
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
        // Checked here as well as in FindName, because the name may come from yum's output and not
        // from spec_.
        if (name_.empty() || Refused(name_)) return false;
        const std::vector<std::string> lines =
            ReadCommandLines(std::string("LANG=C yum ") + (cache_only ? "-C" : "") + " info " +
                             LinuxEx::ShellQuote(name_));
        YumInfoBlock block;
        if (!ReadYumInfoBlock(lines, block)) return false;
        // A second reading (for a field yum did not give) replaces the texts instead of
        // appending them again.
        for (const int32_t field :
             {kPackageSummary, kPackageDescription, kPackageVersion, kPackageRelease})
            fields_.erase(field);
        if (block.named) {
            // The stored name text goes together with the old name, so the two cannot disagree; a
            // new text can come only from block.fields below.
            name_ = block.name;
            fields_.erase(kPackageName);
        }
        if (block.sized) size_ = block.size;
        for (const auto& [field, text] : block.fields) fields_[field] = text;
        return true;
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
            // Marked as known although name_ stays empty: ResolveSpec then returns false at once
            // and the message is logged a single time.
            spec_known_ = true;
            return;
        }
        if (Refused(spec_)) return;
        const std::vector<std::string> lines =
            ReadCommandLines(std::string("LANG=C yum -q") + (cache_only ? " -C" : "") +
                             " whatprovides " + LinuxEx::ShellQuote(spec_));
        name_ = FindYumProvider(lines);
        // spec_known_ stays false, so a capability missing from the cache is looked up again when
        // Resolve turns to the repositories.
        if (name_.empty()) return;
        fields_[kPackageName] = WidenBytes(name_);
        InstallerLog::Info("Resolved package that provides (%s), the name is %s ", spec_.c_str(),
                           name_.c_str());
        spec_known_ = true;
    }

    // Shell quoting does not keep yum from reading a leading "-" as an option, so such a name must
    // not reach its command line.
    static bool Refused(const std::string& name) {
        if (!IsRefusedYumName(name)) return false;
        InstallerLog::Error(
            "Not asking yum about %s: a name that begins with \"-\" or ends in \".rpm\" is not "
            "read as a package name.",
            name.c_str());
        return true;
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
        // A long line comes in several pieces, each an entry of its own: 5000 characters give one
        // entry of 4095 and one of 905.
        lines.push_back(raw.substr(0, raw.find('\n')));
        InstallerLog::Info(" %s", piece);
    }
    LinuxEx::PClose(stream);
    return lines;
}

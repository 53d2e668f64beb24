/*
 * Prepares in the parent everything a forked child needs, so that the child can run on plain
 * pointers without allocating. The constructor and the setters record the launch.
 * PrepareChildEnvironment then builds the environment strings and the candidate program paths, and
 * FillSnapshot lends pointers to them. That order matters, and the context must outlive the
 * snapshot. After the fork the context also holds the parent's pipe ends until they are taken or
 * it is destroyed.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "enterprise/common/child_process/fork_process.h"

extern char** environ;

namespace ChildProcess {

namespace {

constexpr char kReportFileVariable[] = "VELTRAN_ERROR_REPORT_FILE";

// The search list of execvp when the environment has no PATH.
std::string DefaultSearchPath() {
    // The length counts the terminating null, which the final resize cuts off again.
    const size_t length = confstr(_CS_PATH, nullptr, 0);
    if (length == 0) return "/bin:/usr/bin";
    std::string path(length, '\0');
    confstr(_CS_PATH, path.data(), length);
    path.resize(length - 1);
    return path;
}

}  // namespace

ForkContext::ForkContext(const std::vector<StringPair>& arguments,
                         const StringPair& working_directory, const Environment& environment)
    : arguments_(arguments), working_directory_(working_directory), environment_(environment) {
    // The pointers lead into the context's own copies, so arguments_ must not change after this.
    for (StringPair& argument : arguments_) argument_pointers_.push_back(argument.system.data());
    argument_pointers_.push_back(nullptr);
}

ForkContext::~ForkContext() {
    for (int& end : parent_ends_) {
        if (end != -1) close(end);
    }
}

void ForkContext::ClearInherit(int handle) { inherit_[handle] = false; }

void ForkContext::SetPath(int handle, const StringPair& path) {
    paths_[handle] = path;
    // Points into the stored copy, since the caller's path may be gone by the time of the fork.
    path_pointers_[handle] = paths_[handle].system.c_str();
}

void ForkContext::SetPipe(int handle) { pipe_[handle] = true; }

void ForkContext::SetMerge() { merge_ = true; }

// Clearing the slot keeps the destructor from closing a descriptor the caller now owns; a second
// call gives -1.
int ForkContext::TakeParentEnd(int handle) {
    const int end = parent_ends_[handle];
    parent_ends_[handle] = -1;
    return end;
}

int ForkContext::PrepareChildEnvironment() {
    for (const auto& [name, entry] : environment_) {
        if (name.empty() || name.find('=') != std::string::npos) return EINVAL;
    }
    // The installer's entries in their order, an entry of a set name replaced in place. No
    // child gets the installer's error report file, whoever asks for it.
    child_environment_.clear();
    // Counting the report variable as already placed makes the last loop skip it even when the
    // caller set it.
    std::set<std::string> placed = {kReportFileVariable};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        const std::string name =
            equals ? std::string(*entry, static_cast<size_t>(equals - *entry)) : *entry;
        if (name == kReportFileVariable) continue;
        const auto set = environment_.find(name);
        if (set == environment_.end()) {
            // Names the caller did not set keep their duplicates. With A set to 9, A=1, B=2, A=3
            // becomes A=9, B=2.
            child_environment_.push_back(*entry);
        } else if (placed.insert(name).second) {
            child_environment_.push_back(name + "=" + set->second.value.system);
        }
    }
    for (const auto& [name, entry] : environment_) {
        if (placed.count(name) == 0) child_environment_.push_back(name + "=" + entry.value.system);
    }
    child_environment_pointers_.clear();
    std::string search_path = DefaultSearchPath();
    // Pointers are taken only once the vector is complete, because growth could move the strings.
    // If PATH occurs twice, the last one is searched.
    for (std::string& entry : child_environment_) {
        child_environment_pointers_.push_back(entry.data());
        if (entry.compare(0, 5, "PATH=") == 0) search_path = entry.substr(5);
    }
    child_environment_pointers_.push_back(nullptr);

    // The search of execvp, over the child's PATH rather than the installer's: a name with a
    // slash is used as it is; otherwise every element of PATH in turn, an empty one meaning the
    // working directory.
    candidates_.clear();
    const std::string& program = arguments_.empty() ? std::string() : arguments_[0].system;
    if (program.find('/') != std::string::npos) {
        candidates_.push_back(program);
    } else if (!program.empty()) {
        size_t start = 0;
        for (;;) {
            const size_t colon = search_path.find(':', start);
            // For "tool", the path "/bin::/opt" gives "/bin/tool", "tool" and "/opt/tool". Execute
            // changes directory first, so relative candidates resolve in the child's working
            // directory.
            const std::string directory = search_path.substr(start, colon - start);
            candidates_.push_back(directory.empty() ? program : directory + "/" + program);
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    candidate_pointers_.clear();
    for (const std::string& candidate : candidates_)
        candidate_pointers_.push_back(candidate.c_str());
    // With an empty program name this null is the sole entry, and Execute reports ENOENT without
    // trying anything.
    candidate_pointers_.push_back(nullptr);
    return 0;
}

void ForkContext::FillSnapshot(ForkSnapshot& snapshot) const {
    snapshot.arguments = argument_pointers_.data();
    snapshot.working_directory =
        working_directory_.system.empty() ? nullptr : working_directory_.system.c_str();
    snapshot.environment = child_environment_pointers_.data();
    snapshot.candidates = candidate_pointers_.data();
    for (int handle = 0; handle < 3; ++handle) {
        snapshot.inherit[handle] = inherit_[handle];
        snapshot.paths[handle] = path_pointers_[handle];
        snapshot.pipe[handle] = pipe_[handle];
    }
    snapshot.merge = merge_;
}

std::u16string ForkContext::CommandLineText() const {
    std::u16string text = u"[";
    for (size_t i = 0; i < arguments_.size(); ++i) {
        if (i != 0) text += u',';
        text += arguments_[i].text;
    }
    return text + u"]";
}

}  // namespace ChildProcess

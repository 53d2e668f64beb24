// Creating the child of the child-process library: pipes, fork, the child's standard handles,
// working directory and environment, the descriptor sweep and the exec. A failure in the child
// before or at the exec comes back through a status pipe as a step and an errno.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/common/error.h"
#include "core/common/noncopyable.h"
#include "enterprise/common/child_process/string_pair.h"

namespace ChildProcess {

struct EnvironmentEntry {
    StringPair name;
    StringPair value;
};

// Ordered by the system form of the name.
using Environment = std::map<std::string, EnvironmentEntry>;

// What failed in the child; 0 is success. The numbers travel in the status-pipe record.
enum ForkStep : int32_t {
    kStepOpenNullDevice = 1,
    kStepOpenInputFile = 2,  // + handle for the output files (3, 4)
    kStepDupInputFile = 5,   // + handle (6, 7)
    kStepDupNullDevice = 8,  // + handle (9, 10)
    kStepMerge = 11,
    kStepDupPipe = 12,  // + handle (13, 14)
    kStepChangeDirectory = 15,
    kStepExecute = 17,
};

struct StepResult {
    int32_t step;
    int32_t error;  // errno
};

// The view of the fork context that the child uses: plain pointers into the context's memory,
// so that the child needs nothing but system calls between fork and exec.
struct ForkSnapshot : private Common::NonCopyable {
    char* const* arguments = nullptr;
    const char* working_directory = nullptr;  // null: stay where the installer is
    char* const* environment = nullptr;       // the child's whole environment
    // Where the program is looked for, in order, ending with null.
    const char* const* candidates = nullptr;
    bool inherit[3] = {};
    const char* paths[3] = {};
    bool pipe[3] = {};
    bool merge = false;
};

// Everything that the parent prepares for one launch; owns the installer's pipe ends until the
// caller takes them.
class ForkContext : private Common::NonCopyable {
public:
    ForkContext(const std::vector<StringPair>& arguments, const StringPair& working_directory,
                const Environment& environment);
    ~ForkContext();

    void ClearInherit(int handle);
    void SetPath(int handle, const StringPair& path);
    void SetPipe(int handle);
    void SetMerge();

    // The installer's end of the pipe of `handle` (-1 without one); the caller owns it then.
    int TakeParentEnd(int handle);

    // Builds the child's environment (the installer's with the entries set) and the places
    // where the program is looked for. Returns 0 or the errno that setenv would have given.
    int PrepareChildEnvironment();
    void FillSnapshot(ForkSnapshot& snapshot) const;
    bool HasPipe(int handle) const { return pipe_[handle]; }
    bool Merges() const { return merge_; }
    void SetParentEnd(int handle, int descriptor) { parent_ends_[handle] = descriptor; }

    // Texts of the launch errors: "[arg1,arg2,...]" with neither quoting nor escaping, and the
    // paths that the "file" parameter names.
    std::u16string CommandLineText() const;
    const std::u16string& PathText(int handle) const { return paths_[handle].text; }
    const std::u16string& WorkingDirectoryText() const { return working_directory_.text; }

private:
    std::vector<StringPair> arguments_;
    std::vector<char*> argument_pointers_;
    StringPair working_directory_;
    Environment environment_;
    std::vector<std::string> child_environment_;
    std::vector<char*> child_environment_pointers_;
    std::vector<std::string> candidates_;
    std::vector<const char*> candidate_pointers_;
    bool merge_ = false;
    bool inherit_[3] = {true, true, true};
    StringPair paths_[3];
    const char* path_pointers_[3] = {};
    bool pipe_[3] = {};
    int parent_ends_[3] = {-1, -1, -1};
};

// Starts the child; returns its pid once it has passed its exec and fills the context's
// installer ends. Throws Common::Error otherwise, with the child reaped.
int ForkProcess(ForkContext& context);

// The outcome that the child reported on the status pipe: the empty error after a successful
// exec. Does not close the descriptor.
Common::Error GetResultFromPipe(const ForkContext& context, int descriptor);

// In the child: the standard handles; the pipe ends are -1 where there is no pipe.
StepResult SetUpStdHandles(const ForkSnapshot& snapshot, int input_read, int output_write,
                           int error_write);

// In the child: signal mask, working directory, exec. Returns only on failure.
StepResult Execute(const ForkSnapshot& snapshot);

}  // namespace ChildProcess

#include "enterprise/common/child_process/fork_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/common/error_parameters.h"
#include "core/common/messages.h"
#include "core/linex/safe_close.h"
#include "enterprise/common/child_process/child_process_errors.h"

namespace ChildProcess {

namespace {

constexpr char kSourceFile[] = "enterprise/common/child_process/fork_process";

constexpr Common::ErrorParameter kLaunchParameters[] = {
    {"cmdline", true}, {"libcCall", false}, {"file", true}};
constexpr Common::ErrorParameterKind kLaunchKind = {kLaunchParameters, 2,
                                                    "cmdline,libcCall,$module"};
constexpr Common::ErrorParameterKind kLaunchFileKind = {kLaunchParameters, 3,
                                                        "cmdline,libcCall,file,$module"};

Common::Error MakeLaunchError(const ForkContext& context, const char* call, const char16_t* file,
                              int error_number, const Common::ErrorSite& site) {
    const std::u16string command_line = context.CommandLineText();
    const char16_t* message = Common::GetMessageText(kMessagePlatformCall);
    Common::Error error =
        file ? Common::MakeParameterError<kLaunchFileKind>(kErrorPlatformCall, message,
                                                           {command_line.c_str(), call, file}, site)
             : Common::MakeParameterError<kLaunchKind>(kErrorPlatformCall, message,
                                                       {command_line.c_str(), call}, site);
    error.AddPosixError(error_number);
    return error;
}

// The system call and the "file" parameter of a step of the child.
Common::Error MakeStepError(const ForkContext& context, const StepResult& result,
                            const Common::ErrorSite& site) {
    const char* call = "<unknown>";
    const char16_t* file = nullptr;
    if (result.step == kStepOpenNullDevice) {
        call = "open";
        file = u"/dev/null";
    } else if (result.step >= kStepOpenInputFile && result.step < kStepDupInputFile) {
        call = "open";
        file = context.PathText(result.step - kStepOpenInputFile).c_str();
    } else if (result.step >= kStepDupInputFile && result.step < kStepChangeDirectory) {
        call = "dup2";
    } else if (result.step == kStepChangeDirectory) {
        call = "chdir";
        file = context.WorkingDirectoryText().c_str();
    } else if (result.step == kStepExecute) {
        call = "execvp";
    }
    return MakeLaunchError(context, call, file, result.error, site);
}

// The pipes of one launch while the parent still owns both ends; whatever is left is closed.
struct LaunchPipes : private Common::NonCopyable {
    int status[2] = {-1, -1};
    int handles[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};

    ~LaunchPipes() {
        CloseEnd(status[0]);
        CloseEnd(status[1]);
        for (auto& ends : handles) {
            CloseEnd(ends[0]);
            CloseEnd(ends[1]);
        }
    }
    static void CloseEnd(int& end) {
        if (end != -1) close(end);
        end = -1;
    }
};

// The descriptors that the child opens for its standard handles; only their copies on 0, 1
// and 2 stay.
class DescrptorsAutoCloseContext : private Common::NonCopyable {
public:
    ~DescrptorsAutoCloseContext() {
        for (int descriptor : files) Close(descriptor);
        Close(null_device);
    }

    int files[3] = {-1, -1, -1};
    int null_device = -1;

private:
    // A descriptor below 3 is itself one of the handles being set up (the installer ran with
    // that standard handle closed).
    static void Close(int descriptor) {
        if (descriptor > 2) close(descriptor);
    }
};

void WriteStepResult(int descriptor, const StepResult& result) {
    const uint64_t record = static_cast<uint64_t>(static_cast<uint32_t>(result.step)) << 32 |
                            static_cast<uint32_t>(result.error);
    // Nobody could be told of a failure here: the parent then sees end of data.
    const ssize_t written = write(descriptor, &record, sizeof record);
    static_cast<void>(written);
}

[[noreturn]] void RunChild(const ForkSnapshot& snapshot, LaunchPipes& pipes) {
    LaunchPipes::CloseEnd(pipes.status[0]);
    LaunchPipes::CloseEnd(pipes.handles[0][1]);
    LaunchPipes::CloseEnd(pipes.handles[1][0]);
    LaunchPipes::CloseEnd(pipes.handles[2][0]);
    StepResult result =
        SetUpStdHandles(snapshot, pipes.handles[0][0], pipes.handles[1][1], pipes.handles[2][1]);
    if (result.step == 0) {
        int keep[] = {pipes.status[1]};
        LinuxEx::CloseDescriptorsExcept(keep, 1);
        pipes.handles[0][0] = pipes.handles[1][1] = pipes.handles[2][1] = -1;
        result = Execute(snapshot);
    }
    WriteStepResult(pipes.status[1], result);
    LaunchPipes::CloseEnd(pipes.status[1]);
    LaunchPipes::CloseEnd(pipes.handles[0][0]);
    LaunchPipes::CloseEnd(pipes.handles[1][1]);
    LaunchPipes::CloseEnd(pipes.handles[2][1]);
    _exit(127);
}

}  // namespace

int ForkProcess(ForkContext& context) {
    // Everything the child needs is made now: between fork and exec nothing may allocate.
    if (const int error_number = context.PrepareChildEnvironment()) {
        throw MakeLaunchError(context, "setenv", nullptr, error_number,
                              COMMON_ERROR_SITE(kSourceFile, "ForkProcess", 95));
    }
    LinuxEx::EnsureCloseResolved();

    // Close-on-exec from birth, so that no child another thread starts meanwhile inherits
    // them; the status pipe's write end tells the parent by closing at the exec. The status
    // pipe takes the lowest free numbers first, so no end of a handle's pipe already has the
    // number of its handle (dup2 then gives the copy without the flag).
    LaunchPipes pipes;
    if (pipe2(pipes.status, O_CLOEXEC) != 0) {
        const int error_number = errno;
        throw MakeLaunchError(context, "pipe", nullptr, error_number,
                              COMMON_ERROR_SITE(kSourceFile, "ForkProcess", 104));
    }
    for (int handle = 0; handle < 3; ++handle) {
        if (!context.HasPipe(handle) || (handle == 2 && context.Merges())) continue;
        if (pipe2(pipes.handles[handle], O_CLOEXEC) != 0) {
            const int error_number = errno;
            throw MakeLaunchError(context, "pipe", nullptr, error_number,
                                  COMMON_ERROR_SITE(kSourceFile, "ForkProcess", 117));
        }
    }

    ForkSnapshot snapshot;
    context.FillSnapshot(snapshot);
    const pid_t pid = fork();
    if (pid < 0) {
        const int error_number = errno;
        throw MakeLaunchError(context, "fork", nullptr, error_number,
                              COMMON_ERROR_SITE(kSourceFile, "ForkProcess", 127));
    }
    if (pid == 0) RunChild(snapshot, pipes);

    LaunchPipes::CloseEnd(pipes.status[1]);
    LaunchPipes::CloseEnd(pipes.handles[0][0]);
    LaunchPipes::CloseEnd(pipes.handles[1][1]);
    LaunchPipes::CloseEnd(pipes.handles[2][1]);
    context.SetParentEnd(0, pipes.handles[0][1]);
    context.SetParentEnd(1, pipes.handles[1][0]);
    context.SetParentEnd(2, pipes.handles[2][0]);
    pipes.handles[0][1] = pipes.handles[1][0] = pipes.handles[2][0] = -1;

    const Common::Error result = GetResultFromPipe(context, pipes.status[0]);
    LaunchPipes::CloseEnd(pipes.status[0]);
    if (!result.Failed()) return pid;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw result;
}

Common::Error GetResultFromPipe(const ForkContext& context, int descriptor) {
    uint64_t record = 0;
    const ssize_t count = read(descriptor, &record, sizeof record);
    if (count == 0) return Common::Error();
    if (count < 0) {
        const int error_number = errno;
        return Common::Error(kErrorCommunication, Common::GetMessageText(kMessageCommunication),
                             COMMON_ERROR_SITE(kSourceFile, "GetResultFromPipe", 160))
            .AddPosixError(error_number);
    }
    if (count != sizeof record) {
        return Common::Error(kErrorCommunication, Common::GetMessageText(kMessageCommunication),
                             COMMON_ERROR_SITE(kSourceFile, "GetResultFromPipe", 165));
    }
    const StepResult result = {static_cast<int32_t>(record >> 32),
                               static_cast<int32_t>(record & 0xFFFFFFFFu)};
    return MakeStepError(context, result, COMMON_ERROR_SITE(kSourceFile, "GetResultFromPipe", 170));
}

StepResult SetUpStdHandles(const ForkSnapshot& snapshot, int input_read, int output_write,
                           int error_write) {
    DescrptorsAutoCloseContext opened;
    const int pipe_ends[3] = {input_read, output_write, error_write};
    for (int handle = 0; handle < 3; ++handle) {
        if (handle == 2 && snapshot.merge) {
            if (dup2(1, 2) < 0) return {kStepMerge, errno};
        } else if (snapshot.pipe[handle]) {
            if (dup2(pipe_ends[handle], handle) < 0) return {kStepDupPipe + handle, errno};
        } else if (snapshot.paths[handle] != nullptr) {
            // An output file is never written through a link planted in its place.
            const int flags = handle == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
            opened.files[handle] = open(snapshot.paths[handle], flags, 0644);
            if (opened.files[handle] < 0) return {kStepOpenInputFile + handle, errno};
            if (dup2(opened.files[handle], handle) < 0) return {kStepDupInputFile + handle, errno};
        } else if (!snapshot.inherit[handle]) {
            if (opened.null_device < 0) {
                opened.null_device = open("/dev/null", O_RDWR);
                if (opened.null_device < 0) return {kStepOpenNullDevice, errno};
            }
            if (dup2(opened.null_device, handle) < 0) return {kStepDupNullDevice + handle, errno};
        }
    }
    return {0, 0};
}

StepResult Execute(const ForkSnapshot& snapshot) {
    // The program starts with no signal blocked, whatever the forking thread had blocked.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
    if (snapshot.working_directory != nullptr && chdir(snapshot.working_directory) != 0)
        return {kStepChangeDirectory, errno};
    // The failures on which execvp goes on to the next place; EACCES is reported when no
    // place had the program.
    int error_number = ENOENT;
    bool denied = false;
    for (const char* const* candidate = snapshot.candidates; *candidate != nullptr; ++candidate) {
        execve(*candidate, snapshot.arguments, snapshot.environment);
        error_number = errno;
        switch (error_number) {
            case EACCES:
                denied = true;
                break;
            case ENOENT:
            case ENOTDIR:
            case ENODEV:
            case ETIMEDOUT:
            case ESTALE:
                break;
            default:
                return {kStepExecute, error_number};
        }
    }
    return {kStepExecute, denied ? EACCES : error_number};
}

}  // namespace ChildProcess

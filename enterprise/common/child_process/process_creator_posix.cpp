/*
 * Launches a child process from LaunchParameters and returns a Control that owns what the parent
 * keeps of it: the process id, the write end of a piped standard input and the pumps for piped
 * output. CreateProcess makes an empty ProcessCreatorPosix and PrepareCommunication fills it.
 * Arguments, environment and sinks are checked before the fork, so bad parameters throw without
 * leaving a child behind. After the fork the parent's pipe ends move into the object and the pumps
 * start. Wait then reaps the child and ends the pumps, and the destructor does the same for
 * callers who never waited.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "core/common/cmdline_tokenizer.h"
#include "core/common/error_parameters.h"
#include "core/common/messages.h"
#include "enterprise/common/child_process/child_process_errors.h"
#include "enterprise/common/child_process/communication_posix.h"
#include "enterprise/common/child_process/fork_process.h"
#include "enterprise/common/child_process/process_creator.h"

namespace ChildProcess {

namespace {

constexpr char kSourceFile[] = "enterprise/common/child_process/process_creator_posix";

constexpr Common::ErrorParameter kCommandLineParameters[] = {{"cmdline", true}};
constexpr Common::ErrorParameterKind kCommandLineKind = {kCommandLineParameters, 1,
                                                         "cmdline,$module"};

class ProcessCreatorPosix : public Control {
public:
    ~ProcessCreatorPosix() override;

    int GetPid() override { return pid_; }
    int Wait() override;
    void Kill() override;
    std::unique_ptr<o_file> GetInput() override;

private:
    friend void PrepareCommunication(ProcessCreatorPosix& creator,
                                     const LaunchParameters& parameters);

    // -1 before the fork and again once Wait has reaped the child.
    int pid_ = -1;
    // Parent's end of the child's standard input pipe; -1 when input is not piped or GetInput has
    // given the descriptor away.
    int input_ = -1;
    // Null unless standard output or a separate standard error is piped.
    std::unique_ptr<CommunicationLogic> communication_;
};

// The input is closed before waiting: a child that reads to end of file would otherwise never
// exit, and Wait would block forever. After GetInput the end belongs to the caller, who has to
// release it first for such a child.
ProcessCreatorPosix::~ProcessCreatorPosix() {
    if (input_ != -1) close(input_);
    Wait();
}

// Returns the exit code, for example 3 after exit(3), and -1 for a child ended by a signal, a
// failed waitpid, or a second call.
int ProcessCreatorPosix::Wait() {
    if (pid_ == -1) return -1;
    int status = 0;
    pid_t waited;
    // A signal handled by the parent can interrupt waitpid without the child having ended, so
    // EINTR repeats the call.
    do {
        waited = waitpid(pid_, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // The system may reuse the id once the child is reaped; forgetting it keeps a later Kill from
    // hitting an unrelated process.
    pid_ = -1;
    // Joins the pumps: everything the child wrote has reached the sinks after this.
    communication_.reset();
    if (waited < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void ProcessCreatorPosix::Kill() {
    // The test matters because kill with -1 signals every process the caller may signal. The child
    // still has to be reaped by Wait.
    if (pid_ != -1) kill(pid_, SIGKILL);
}

// Hands the descriptor over once; later calls return null. Clearing input_ keeps the destructor
// from closing a descriptor it no longer owns.
std::unique_ptr<o_file> ProcessCreatorPosix::GetInput() {
    if (input_ == -1) return nullptr;
    auto input = std::make_unique<InputCommunicationLogic>(input_);
    input_ = -1;
    return input;
}

Common::Error MakeCommandLineError(const LaunchParameters& parameters,
                                   const Common::ErrorSite& site) {
    return Common::MakeParameterError<kCommandLineKind>(kErrorCommandLine,
                                                        Common::GetMessageText(kMessageCommandLine),
                                                        {parameters.command_line.c_str()}, site);
}

// An explicit argument list takes precedence over the command line. With the shell, the list
// follows "-c", so bash runs its first element as the command and gives the rest to it as $0, $1
// and so on. With no list, the shell gets the whole command line as one argument and does its own
// splitting.
std::vector<StringPair> ParseCommandLine(const LaunchParameters& parameters) {
    std::vector<StringPair> arguments;
    if (parameters.run_through_shell) {
        arguments.push_back(MakeStringPair(u"/bin/bash"));
        arguments.push_back(MakeStringPair(u"-c"));
        if (parameters.arguments.empty()) {
            arguments.push_back(MakeStringPair(parameters.command_line));
            return arguments;
        }
    }
    if (!parameters.arguments.empty()) {
        for (const std::u16string& argument : parameters.arguments)
            arguments.push_back(MakeStringPair(argument));
        return arguments;
    }
    // Reached only without a shell and without an argument list, so the command line has to be
    // split here.
    try {
        const std::unique_ptr<Common::TokenEnumerator> tokens =
            Common::TokenizeCommandLine(parameters.command_line.c_str(), Common::kCommandLineShell);
        for (; tokens->HasMore(); tokens->Next())
            arguments.push_back(MakeStringPair(tokens->GetToken()));
    } catch (const Common::Error& cause) {
        throw MakeCommandLineError(parameters,
                                   COMMON_ERROR_SITE(kSourceFile, "ParseCommandLine", 151))
            .SetCause(cause);
    }
    // A command line with no tokens names no program to run; this error has no cause, unlike the
    // one above.
    if (arguments.empty())
        throw MakeCommandLineError(parameters,
                                   COMMON_ERROR_SITE(kSourceFile, "ParseCommandLine", 154));
    return arguments;
}

void RedirectStdHandle(int number, const StdHandle& handle, ForkContext& context) {
    switch (handle.mode) {
        case StdHandle::Inherit:
            break;
        case StdHandle::Null:
            context.ClearInherit(number);
            break;
        case StdHandle::File:
            context.SetPath(number, MakeStringPair(handle.path));
            break;
        case StdHandle::Pipe:
            context.SetPipe(number);
            break;
        default:
            throw Common::Error(kErrorBadHandleMode,
                                COMMON_ERROR_SITE(kSourceFile, "RedirectStdHandle", 176));
    }
}

void PrepareCommunication(ProcessCreatorPosix& creator, const LaunchParameters& parameters) {
    const std::vector<StringPair> arguments = ParseCommandLine(parameters);

    Environment environment;
    for (const auto& [name, value] : parameters.environment) {
        // A name whose system form repeats an earlier one's replaces that one's value.
        StringPair system_name = MakeStringPair(name);
        // Copied first, because system_name is moved into the entry in the next statement.
        const std::string key = system_name.system;
        environment.try_emplace(key, EnvironmentEntry{std::move(system_name), {}})
            .first->second.value = MakeStringPair(value);
    }

    // Merged error output has no pipe of its own, so the mode and sink of standard_error are then
    // ignored.
    const bool output_pipe = parameters.standard_output.mode == StdHandle::Pipe;
    const bool error_pipe =
        !parameters.merge_error_into_output && parameters.standard_error.mode == StdHandle::Pipe;
    if (output_pipe && !parameters.standard_output.sink) {
        throw Common::Error(kErrorEmptySink, Common::GetMessageText(kMessageEmptySink),
                            COMMON_ERROR_SITE(kSourceFile, "PrepareCommunication", 196));
    }
    if (error_pipe && !parameters.standard_error.sink) {
        throw Common::Error(kErrorEmptySink, Common::GetMessageText(kMessageEmptySink),
                            COMMON_ERROR_SITE(kSourceFile, "PrepareCommunication", 200));
    }
    // A pipe on standard input alone needs no pump, since the caller writes to it through
    // GetInput.
    if (output_pipe || error_pipe) creator.communication_ = std::make_unique<CommunicationLogic>();

    ForkContext context(arguments, MakeStringPair(parameters.working_directory), environment);
    RedirectStdHandle(0, parameters.standard_input, context);
    RedirectStdHandle(1, parameters.standard_output, context);
    if (parameters.merge_error_into_output) {
        context.SetMerge();
    } else {
        RedirectStdHandle(2, parameters.standard_error, context);
    }

    // Storing the id at once means that if a later step throws, the destructor still reaps the
    // child.
    creator.pid_ = ForkProcess(context);
    if (parameters.standard_input.mode == StdHandle::Pipe)
        creator.input_ = context.TakeParentEnd(0);
    if (creator.communication_) {
        if (output_pipe)
            creator.communication_->SetStdOutput(context.TakeParentEnd(1),
                                                 parameters.standard_output.sink);
        if (error_pipe)
            creator.communication_->SetStdError(context.TakeParentEnd(2),
                                                parameters.standard_error.sink);
        // Started last, when the descriptors and sinks of all piped streams are in place.
        creator.communication_->StartPumpThreads();
    }
}

}  // namespace

std::shared_ptr<Control> CreateProcess(const LaunchParameters& parameters) {
    auto creator = std::make_shared<ProcessCreatorPosix>();
    PrepareCommunication(*creator, parameters);
    return creator;
}

}  // namespace ChildProcess

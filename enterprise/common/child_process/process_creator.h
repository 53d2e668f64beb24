// Starting one external program from an argument vector and holding a handle on it.
#pragma once

#include <memory>

#include "core/common/noncopyable.h"
#include "core/include/file/file.h"
#include "enterprise/common/child_process/launch_parameters.h"

namespace ChildProcess {

class Control : private Common::NonCopyable {
public:
    // Closes a standard-input pipe never taken, then waits for the child.
    virtual ~Control() = default;

    // The child's process id; -1 once Wait has returned.
    virtual int GetPid() = 0;
    // Waits for the child and for its output pumps: the exit status 0 to 255; -1 when the child
    // was ended by a signal, when waiting failed and when Wait was called before.
    virtual int Wait() = 0;
    // SIGKILL to a child not yet waited for; does not wait.
    virtual void Kill() = 0;
    // The writer into a standard input in mode Pipe, once; null otherwise.
    virtual std::unique_ptr<o_file> GetInput() = 0;
};

// Starts the child; the result has passed its exec. Throws Common::Error (facility 0x25D)
// when it cannot be started; nothing is left open or running then.
std::shared_ptr<Control> CreateProcess(const LaunchParameters& parameters);

}  // namespace ChildProcess

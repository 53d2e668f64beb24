// Moving data between the installer and the pipes of a child: a pump thread per output pipe
// that hands everything to the caller's sink, and an output file that writes into the child's
// standard input.
#pragma once

#include <cstdint>
#include <memory>

#include "core/common/noncopyable.h"
#include "core/common/unix/thread.h"
#include "core/include/file/file.h"

namespace ChildProcess {

// One output pump: reads its pipe until end of data and writes everything into the sink.
class OutputCommunicationLogic : private Common::NonCopyable {
public:
    // Takes over `descriptor`, the installer's read end, and a reference to the sink.
    OutputCommunicationLogic(int descriptor, std::shared_ptr<o_file> sink);
    ~OutputCommunicationLogic();

    // Pumps until end of data; failures go to the trace dispatch, nothing is thrown.
    void Communicate();

private:
    // Reads and drops what is left, so that a child writing into a pipe whose sink has failed
    // never blocks (nor the wait for it).
    void Drain(char* buffer, size_t size);

    int descriptor_;
    std::shared_ptr<o_file> sink_;
};

// The pumps of one child and their threads. Destruction joins the threads, then closes the
// pipes and releases the sinks.
class CommunicationLogic : private Common::NonCopyable {
public:
    CommunicationLogic() = default;
    ~CommunicationLogic();

    void SetStdOutput(int descriptor, std::shared_ptr<o_file> sink);
    void SetStdError(int descriptor, std::shared_ptr<o_file> sink);
    // Standard output first.
    void StartPumpThreads();

private:
    // The pump owns the descriptor from here on, also when it cannot be made.
    static std::unique_ptr<OutputCommunicationLogic> MakePump(int descriptor,
                                                              std::shared_ptr<o_file> sink);
    static int32_t PumpStdOutput(void* logic);
    static int32_t PumpStdError(void* logic);

    std::unique_ptr<OutputCommunicationLogic> output_;
    std::unique_ptr<OutputCommunicationLogic> error_;
    std::unique_ptr<Common::Thread> output_thread_;
    std::unique_ptr<Common::Thread> error_thread_;
};

// Writes into the child's standard input; destroying it gives the child end of file.
class InputCommunicationLogic : public o_file {
public:
    explicit InputCommunicationLogic(int descriptor);  // owns the descriptor
    ~InputCommunicationLogic() override;

    // One write; a short count is not repeated. A child that has closed its end gives 0x40027
    // (or the short count of what got through before it closed), and the SIGPIPE of that write
    // never reaches the installer; one that was pending before the call is left pending.
    void Write(const void* buffer, uint64_t count, uint64_t& written) override;

private:
    int descriptor_;
};

}  // namespace ChildProcess

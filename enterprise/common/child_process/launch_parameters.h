// The description of one child of the child-process library: what to run, where, with which
// environment additions, and what each standard handle of the child is connected to.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/include/file/file.h"

namespace ChildProcess {

struct StdHandle {
    enum Mode : int32_t {
        Inherit = 0,  // the installer's own descriptor
        Null = 1,     // "/dev/null", read-write
        File = 2,     // `path`: read-only for input; created or truncated (0644) for output
        Pipe = 3,     // output: pumped into `sink`; input: offered by Control::GetInput
    };

    static StdHandle FromSink(std::shared_ptr<o_file> sink) {
        StdHandle handle;
        handle.mode = Pipe;
        handle.sink = std::move(sink);
        return handle;
    }

    int32_t mode = Null;
    std::u16string path;
    std::shared_ptr<o_file> sink;  // output handles in mode Pipe only
};

struct LaunchParameters {
    LaunchParameters() {
        standard_input.mode = StdHandle::Inherit;
        standard_output.mode = StdHandle::Inherit;
        standard_error.mode = StdHandle::Inherit;
    }

    // The argument vector, its first element the program (looked up in PATH when it holds no
    // '/'). When empty, the command line is split by shell rules instead.
    std::vector<std::u16string> arguments;
    std::u16string command_line;
    // Runs "/bin/bash" "-c" with the arguments (the first one is the command text, the others
    // its $0, $1, ...), or with the command line.
    bool run_through_shell = false;
    std::u16string working_directory;  // empty: the installer's
    StdHandle standard_input;          // its sink is not used
    StdHandle standard_output;
    StdHandle standard_error;
    // The child's descriptor 2 becomes a copy of its descriptor 1; standard_error is ignored.
    bool merge_error_into_output = false;
    // Set in the child on top of the environment it inherits.
    std::map<std::u16string, std::u16string> environment;
};

}  // namespace ChildProcess

// A string of the child-process library held twice: in UTF-16 for error parameters and in
// system form for system calls.
#pragma once

#include <string>

namespace ChildProcess {

struct StringPair {
    std::u16string text;
    std::string system;
};

// The system form is the file-name encoding's.
StringPair MakeStringPair(const std::u16string& text);

}  // namespace ChildProcess

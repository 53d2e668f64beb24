// What a program started by a plain fork and exec inherits: a descriptor that is not
// close-on-exec reaches every child that any thread starts.
#pragma once

#include <map>
#include <string>

namespace test_support {

// Descriptor number -> what it is (the /proc/self/fd link), from a report of the child-process
// helper's "fdlist:" command.
std::map<int, std::string> ReadDescriptorReport(const std::string& path);

// The descriptors from 3 on that the child-process helper, started with a plain fork and exec,
// finds open in /proc/self/fd (its standard handles are the runner's own pipes).
std::map<int, std::string> InheritedDescriptors();

// The entries of `after` whose number `before` does not have, or has for something else.
std::map<int, std::string> NewDescriptors(const std::map<int, std::string>& before,
                                          const std::map<int, std::string>& after);

}  // namespace test_support

// The commands that helper programs take as arguments: "verb:value", or "verb" alone.
// Header-only: helper programs link no test library.
#pragma once

#include <cstring>
#include <string>

namespace test_support {

struct HelperCommand {
    std::string verb;
    const char* value;  // the text after the first ':', "" without one
};

inline HelperCommand SplitHelperCommand(const char* command) {
    const char* colon = std::strchr(command, ':');
    if (colon == nullptr) return {command, ""};
    return {std::string(command, static_cast<size_t>(colon - command)), colon + 1};
}

}  // namespace test_support

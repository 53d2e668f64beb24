/*
 * Learns which descriptors a child receives by starting a helper that writes them to a file in a
 * temporary directory, then parsing that report into a map. Maps taken before and after some
 * action can be compared with NewDescriptors.
 */
#include "tests/support/inherited_descriptors.h"

#include <fstream>
#include <stdexcept>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace test_support {

std::map<int, std::string> ReadDescriptorReport(const std::string& path) {
    std::map<int, std::string> fds;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Only the first colon splits the line, so "5:socket:[123]" gives 5 and "socket:[123]".
        const size_t colon = line.find(':');
        fds[std::stoi(line.substr(0, colon))] = line.substr(colon + 1);
    }
    return fds;
}

std::map<int, std::string> InheritedDescriptors() {
    TempDir tmp;
    const std::string report = tmp.Join("fds");
    const RunResult result = RunProgram(HelperPath("child_process_helper"), {"fdlist:" + report});
    if (result.exit_code != 0) throw std::runtime_error("fdlist failed: " + result.err);
    std::map<int, std::string> fds = ReadDescriptorReport(report);
    fds.erase(fds.begin(), fds.lower_bound(3));
    return fds;
}

std::map<int, std::string> NewDescriptors(const std::map<int, std::string>& before,
                                          const std::map<int, std::string>& after) {
    std::map<int, std::string> added;
    for (const auto& [number, what] : after) {
        const auto old = before.find(number);
        // A number that was closed and reused counts as added when its text differs.
        if (old == before.end() || old->second != what) added.emplace(number, what);
    }
    return added;
}

}  // namespace test_support

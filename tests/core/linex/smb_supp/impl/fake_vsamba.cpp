/*
 * Writes the scenario that the fake helper answers from and reads back the calls it recorded. The
 * two sides share nothing but the files "scenario" and "calls" in one folder, so answers must be
 * added before the code under test starts the helper. The constructor links the helper into that
 * folder, empties both files and points the browser's helper path table at the link; the
 * destructor withdraws the table.
 */
#include "tests/core/linex/smb_supp/impl/fake_vsamba.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/linex/smb_supp/impl/smb_browser_detail.h"
#include "tests/core/linex/smb_supp/impl/fake_vsamba_format.h"
#include "tests/support/process_runner.h"

namespace smb_test {

namespace {

void Append(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::app);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

FakeVsamba::FakeVsamba(const std::string& dir, const std::string& seen_at,
                       const std::string& program)
    : dir_(dir), seen_at_dir_(seen_at.empty() ? dir : seen_at) {
    // An existing folder is fine, as a test may make it beforehand or use it again.
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + dir);
    const std::string link = dir + "/vsamba";
    // symlink fails on a name that exists, so a link left by an earlier FakeVsamba in this folder
    // goes first. Usually there is none, and the result is ignored.
    unlink(link.c_str());
    const std::string target =
        program.empty() ? test_support::HelperPath("fake_vsamba_helper") : program;
    if (symlink(target.c_str(), link.c_str()) != 0) throw std::runtime_error("cannot link " + link);
    ClearAnswers();
    ClearCalls();
    seen_at_path_ = seen_at_dir_ + "/vsamba";
    // The table points into this object's own string, so the object must stay in place while the
    // table is installed; copying is deleted for that reason too.
    table_[0] = seen_at_path_.c_str();
    table_[1] = nullptr;
    LinuxEx::detail::SetHelperPathsForTesting(table_);
}

FakeVsamba::~FakeVsamba() { LinuxEx::detail::SetHelperPathsForTesting(nullptr); }

void FakeVsamba::Answer(const std::vector<std::string>& args, int status, const std::string& output,
                        bool mount, int signal) const {
    std::ostringstream rule;
    rule << "rule " << args.size();
    // The wildcard is written bare. Other arguments start with "x", so the two cannot be confused,
    // but a rule cannot ask for a literal "*" alone. The arguments "a" and "*" with status 0 and
    // no output give "rule 2 x61 * status 0 mount 0 signal 0 out -".
    for (const std::string& arg : args) rule << ' ' << (arg == "*" ? arg : Hex(arg));
    rule << " status " << status << " mount " << (mount ? 1 : 0) << " signal " << signal << " out "
         << (output.empty() ? "-" : Hex(output)) << '\n';
    Append(dir_ + "/scenario", rule.str());
}

std::vector<FakeCall> FakeVsamba::Calls() const {
    std::vector<FakeCall> calls;
    std::ifstream in(dir_ + "/calls");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string word, value;
        FakeCall call;
        // The label words of a record are read into word and dropped, so the fields must be taken
        // in the order in which the helper writes them.
        fields >> word;
        call.args = ReadCountedFields(fields);
        fields >> word;
        call.env = ReadCountedFields(fields);
        size_t count = 0;
        fields >> word >> count;
        for (size_t i = 0; i < count && fields >> value; ++i) {
            // "3=x2f" becomes descriptor 3 with the target "/". The hexadecimal part holds no "=",
            // so the first one is the separator.
            const size_t equals = value.find('=');
            call.fds[std::stoi(value.substr(0, equals))] = Unhex(value.substr(equals + 1));
        }
        fields >> word >> value;
        // The mask is hexadecimal with bit n - 1 for signal n: 1000 has bit 12 set, which is
        // signal 13, SIGPIPE.
        call.ignored_signals = std::stoull(value, nullptr, 16);
        calls.push_back(call);
    }
    return calls;
}

std::vector<std::vector<std::string>> FakeVsamba::Commands() const {
    std::vector<std::vector<std::string>> commands;
    for (const FakeCall& call : Calls()) commands.push_back(call.args);
    return commands;
}

void FakeVsamba::ClearCalls() const { std::ofstream(dir_ + "/calls", std::ios::trunc); }

void FakeVsamba::ClearAnswers() const { std::ofstream(dir_ + "/scenario", std::ios::trunc); }

// Only the folder for this object's own reads and writes changes; the path table named the inside
// path from the start.
void FakeVsamba::EnterRoot() { dir_ = seen_at_dir_; }

}  // namespace smb_test

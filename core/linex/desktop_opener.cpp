#include "core/linex/desktop_opener.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/linex/create_process.h"
#include "core/linex/desktop_opener_detail.h"
#include "core/linex/shell_quote.h"
#include "enterprise/common/strings/utf8.h"

namespace LinuxEx {

namespace {

const std::vector<std::string> kBrowsers = {"htmlview",  "xdg-open",      "firefox",
                                            "mozilla",   "google-chrome", "netscape",
                                            "konqueror", "galeon",        "opera"};
const std::vector<std::string> kPdfViewers = {"acroread", "xpdf", "ggv", "gv", "ghostview"};

const std::vector<std::string> kBrowserDirectories = {"/sbin", "/usr/sbin", "/bin", "/usr/bin"};
const std::vector<std::string> kPdfDirectories = {"/sbin",
                                                  "/usr/sbin",
                                                  "/bin",
                                                  "/usr/bin",
                                                  "/usr/local/Acrobat5/bin",
                                                  "/usr/local/Acrobat4/bin",
                                                  "/usr/local/Acrobat6/bin",
                                                  "/usr/X11R6/bin"};
const std::vector<std::string> kExecuteDirectories = {
    "/sbin", "/usr/sbin", "/bin/", "/usr/bin", "/usr/local/sbin", "/usr/local/bin"};

// Put before every listed directory: with "/tmp/t" the lookup of "xpdf" in "/bin" tries
// "/tmp/t/bin/xpdf".
std::string g_program_root;

bool StartsWith(const std::u16string& text, const char16_t* prefix) {
    return text.compare(0, std::char_traits<char16_t>::length(prefix), prefix) == 0;
}

// The first directory/program that is executable, or "" when none is.
std::string FindInDirectories(const std::string& program,
                              const std::vector<std::string>& directories) {
    for (const std::string& directory : directories) {
        const std::string candidate = g_program_root + directory + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
}

// A local document may be opened; a program may not be run this way.
bool IsOpenableLocalPath(const std::u16string& path) {
    const std::string system_path = Common::ConvertToUtf8(path);
    struct stat status;
    if (stat(system_path.c_str(), &status) != 0) return false;
    // On a directory the execute bit means search permission, so directories are accepted before
    // access is asked.
    return S_ISDIR(status.st_mode) || access(system_path.c_str(), X_OK) != 0;
}

// An "execute://" program is a plain name of the listed directories: nothing that leads out
// of them.
bool IsPlainProgramName(const std::string& name) {
    return !name.empty() && name != "." && name.find('/') == std::string::npos &&
           name.find("..") == std::string::npos;
}

bool OpenExecuteTarget(const std::u16string& target) {
    const std::u16string rest = target.substr(std::char_traits<char16_t>::length(u"execute://"));
    // The first '@' splits: "xterm@a@b" gives the program "xterm" and the argument "a@b". Without
    // one, the whole rest is the program and the argument is empty.
    const size_t at = rest.find(u'@');
    std::string program;
    // Each unit is cut to its low byte, and the name check must follow this step to see the bytes
    // really used: U+012F becomes '/' and is refused.
    for (const char16_t unit : rest.substr(0, at)) program += static_cast<char>(unit & 0xFF);
    if (!IsPlainProgramName(program)) return false;
    const std::u16string argument = at == std::u16string::npos ? u"" : rest.substr(at + 1);
    return LaunchViewer(program, argument, kExecuteDirectories);
}

}  // namespace

namespace detail {

void SetDesktopProgramRootForTest(const std::string& root) { g_program_root = root; }

}  // namespace detail

bool OpenUrlOrDocument(const std::u16string& target) {
    // The copy serves only the choice: "/tmp/a.pdf" becomes "file:/tmp/a.pdf" and falls into the
    // "file:" case below, while the program still receives "/tmp/a.pdf".
    std::u16string working = target;
    if (StartsWith(working, u"/")) {
        if (!IsOpenableLocalPath(target)) return false;
        working = u"file:" + working;
    }
    if (StartsWith(working, u"http://") || StartsWith(working, u"https://"))
        return LaunchViewerOfKind(target, kViewerBrowser);
    if (StartsWith(working, u"mailto:")) return LaunchViewerOfKind(target, kViewerMail);
    if (StartsWith(working, u"file:")) {
        const bool pdf = working.find(u"pdf") != std::u16string::npos;
        return LaunchViewerOfKind(target, pdf ? kViewerPdf : kViewerBrowser);
    }
    if (StartsWith(working, u"execute://")) return OpenExecuteTarget(target);
    return false;
}

bool LaunchViewerOfKind(const std::u16string& target, int kind) {
    // Any other kind, kViewerMail included, takes the browser lists. A PDF target does not fall
    // back to them: when no PDF viewer starts, the result is false.
    const bool pdf = kind == kViewerPdf;
    for (const std::string& program : pdf ? kPdfViewers : kBrowsers) {
        if (LaunchViewer(program, target, pdf ? kPdfDirectories : kBrowserDirectories)) return true;
    }
    return false;
}

bool LaunchViewer(const std::string& program, const std::u16string& target,
                  const std::vector<std::string>& directories) {
    // A zero would end the command line early, and the shell would run what stands before it.
    if (program.find('\0') != std::string::npos || target.find(u'\0') != std::u16string::npos)
        return false;
    const std::string found = FindInDirectories(program, directories);
    if (found.empty()) return false;
    std::string command_line =
        ShellQuote(found) + " " + ShellQuote(Common::ConvertToUtf8(target)) + " &";
    if (program == "konqueror") {
        // Taken from the same directories: a PATH of the user's must not choose it.
        const std::string launcher = FindInDirectories("dbus-launch", directories);
        // Failing here lets LaunchViewerOfKind go on to the next browser.
        if (launcher.empty()) return false;
        command_line = ShellQuote(launcher) + " " + command_line;
    }
    // The trailing " &" puts the program in the shell's background, so success means that the
    // shell was started; a viewer that fails later is not noticed and no other is tried. The true
    // keeps LD_LIBRARY_PATH and LD_PRELOAD from the program.
    return StartProcess(command_line.c_str(), true, nullptr, nullptr, nullptr) != -1;
}

}  // namespace LinuxEx

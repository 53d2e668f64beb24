/*
 * Turns a package description into an RPM by writing a spec file and leaving the packing to the
 * system's rpmbuild. SpecText checks the fields and produces the recipe; BuildRpm puts that recipe
 * and the file contents in a temporary folder, runs rpmbuild as a child process and checks that
 * the expected file came out. Both number the sources file0, file1 and so on, and the two
 * numberings have to agree. Failures reach the caller as exceptions, and the temporary folder is
 * removed on that path too.
 */
#include "tools/rpmbuild/rpm_build.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace rpmbuild {

namespace {

// Doubles each '%', which rpmbuild reads back as a plain one: "50%" goes out as "50%%".
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// A line break would end the tag, and rpmbuild would read the rest as a spec line of its own.
void CheckOneLine(const char* field, const std::string& text) {
    if (text.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument(std::string("rpm field ") + field + " holds a line break");
}

void CheckRequired(const char* field, const std::string& text) {
    if (text.empty()) throw std::invalid_argument(std::string("rpm field ") + field + " is empty");
    CheckOneLine(field, text);
}

// The path goes unescaped into a quoted shell word in %install and onto a line of %files, where
// blanks separate words, so characters with a meaning in either place are refused.
void CheckFilePath(const std::string& path) {
    if (path.empty() || path[0] != '/' || path.find_first_of(" \t\r\n'\"\\%") != std::string::npos)
        throw std::invalid_argument("rpm file path '" + path + "' is not a plain absolute path");
}

// A file that cannot be opened gives an empty string, so BuildRpm can still report a failure when
// there is no log.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Flushing here brings out write errors such as a full disk; the stream's destructor would
    // drop them silently.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// Removes a folder with everything in it when it goes.
struct RemovedFolder {
    ~RemovedFolder() {
        // The overload with an error code does not report a failed removal by throwing, which
        // matters in a destructor that may run during unwinding.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Runs rpmbuild with its output in `log`; its exit status, or -1 when it did not end normally.
int RunRpmbuild(const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    // The pointers borrow the strings in `args`, which outlive the call. The array is ready before
    // fork, so the child has nothing left to allocate.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // Both output streams go to the log. _exit skips the exit handlers and stdio buffers
        // inherited from the parent; 127 is also what a shell returns for a command it cannot
        // find.
        if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal can interrupt the wait while the child still runs, so only other errors give
        // up.
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string RpmFileName(const RpmPackage& package) {
    return package.name + "-" + package.version + "-" + package.release + "." + package.arch +
           ".rpm";
}

std::string SpecText(const RpmPackage& package) {
    CheckRequired("Name", package.name);
    CheckRequired("Version", package.version);
    CheckRequired("Release", package.release);
    CheckRequired("BuildArch", package.arch);
    CheckOneLine("Summary", package.summary);
    std::string spec = "Name: " + Escaped(package.name) + "\nVersion: " + Escaped(package.version) +
                       "\nRelease: " + Escaped(package.release) +
                       "\nSummary: " + Escaped(package.summary) +
                       "\nLicense: Proprietary\nBuildArch: " + Escaped(package.arch) + "\n";
    const std::pair<const char*, const std::vector<std::string>*> kLists[] = {
        {"Requires", &package.requirements},
        {"Provides", &package.provides},
        {"Conflicts", &package.conflicts},
        {"Obsoletes", &package.obsoletes}};
    for (const auto& [tag, list] : kLists) {
        // Each item gets a tag line of its own: two requirements give two "Requires:" lines.
        for (const std::string& item : *list) {
            CheckRequired(tag, item);
            spec += std::string(tag) + ": " + Escaped(item) + "\n";
        }
    }
    spec += "\n%description\n" + Escaped(package.description) + "\n";
    for (const auto& [section, body] : package.scriptlets) {
        CheckRequired("scriptlet", section);
        spec += "\n%" + section + "\n" + Escaped(body) + "\n";
    }
    std::string install;
    std::string files;
    // Counts on through both lists: with two files and one program, the program is file2. BuildRpm
    // writes the contents under the same numbers.
    size_t source = 0;
    for (const auto& [list, mode] :
         {std::make_pair(&package.files, "0644"), std::make_pair(&package.programs, "0755")}) {
        for (const auto& file : *list) {
            const std::string& path = file.first;
            CheckFilePath(path);
            install += std::string("install -D -m ") + mode + " '%{_sourcedir}/file" +
                       std::to_string(source++) + "' '%{buildroot}" + path + "'\n";
            files += path + "\n";
        }
    }
    // %files is written even when the list is empty, because rpmbuild makes no binary package
    // without that section.
    if (!install.empty()) spec += "\n%install\n" + install;
    spec += "\n%files\n" + files;
    return spec;
}

std::string BuildRpm(const RpmPackage& package, const std::string& work_dir,
                     const std::string& out_dir) {
    // Comes first so that a bad field throws before anything is created on disk.
    const std::string spec = SpecText(package);
    std::string top = work_dir + "/rpmbuild.XXXXXX";
    // mkdtemp replaces the X's in place, so `top` holds the real folder name from here on.
    if (mkdtemp(&top[0]) == nullptr)
        throw std::runtime_error("cannot make a folder below " + work_dir);
    // Declared right after the folder exists, so every later return or throw removes it.
    const RemovedFolder removed{top};
    const std::string sources = top + "/SOURCES";
    std::filesystem::create_directory(sources);
    // The files' contents are the sources that %install copies: file0, file1, ..., the
    // programs' after the files'.
    size_t source = 0;
    // Has to visit the lists in SpecText's order, or a path would receive another file's content.
    for (const auto* list : {&package.files, &package.programs})
        for (const auto& file : *list)
            WriteWhole(sources + "/file" + std::to_string(source++), file.second);
    const std::string spec_path = top + "/" + package.name + ".spec";
    WriteWhole(spec_path, spec);
    const std::string log = top + "/rpmbuild.log";
    // Everything rpmbuild keeps (its database, build folders) stays below `top`.
    const int status =
        RunRpmbuild({"rpmbuild", "--quiet", "-bb", "--define", "_topdir " + top, "--define",
                     "_sourcedir " + sources, "--define", "_rpmdir " + out_dir, "--define",
                     "_dbpath " + top + "/db", "--define", "_tmppath " + top + "/tmp", "--define",
                     "_build_name_fmt %%{NAME}-%%{VERSION}-%%{RELEASE}.%%{ARCH}.rpm", spec_path},
                    log);
    // _build_name_fmt makes rpmbuild use this same flat name, without a subfolder for the
    // architecture. Its "%%" leaves a single '%' after macro expansion, for the tags rpmbuild
    // fills in.
    const std::string path = out_dir + "/" + RpmFileName(package);
    std::error_code ignored;
    // A zero status is not enough; the file must also exist under the expected name. The log is
    // read while the exception is built, before unwinding removes the folder.
    if (status != 0 || !std::filesystem::is_regular_file(path, ignored))
        throw std::runtime_error("rpmbuild failed for " + RpmFileName(package) + " (status " +
                                 std::to_string(status) + "):\n" + ReadWhole(log));
    return path;
}

}  // namespace rpmbuild

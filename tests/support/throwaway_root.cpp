/*
 * Runs a program or a function in a child whose private mount namespace has a read-only host with
 * writable overlays on top, so that changes stay in the child. Bind, Tmpfs and AddFake queue
 * steps, and Enter replays them in the child once the overlays stand. RunReported wraps a run: it
 * puts Enter before the start, hands the child a report file and turns the records found there
 * into test failures. Both forms of Run go through it. The layer list is shared by Enter and
 * WrittenLayers, which number the stage folders by its indexes.
 */
#include "tests/support/throwaway_root.h"

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

namespace {

// In a child that entered a root: the descriptor of the folder of the layers' upper and work
// folders, kept open for WrittenLayers.
int g_stage_fd = -1;

// The slash test keeps "/usrlocal" out of "/usr", though the first four characters match.
bool Inside(const std::string& path, const std::string& dir) {
    return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                           path[dir.size()] == '/');
}

// "/usr/lib" gives "/usr" and "/etc" gives "/"; a path without a slash gives "/" as well, so a
// loop that climbs by this always ends.
std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::vector<std::string> FindLayers() {
    // "/sbin" and "/lib/modules" come last: on a merged /usr they resolve into it.
    static const char* const kWanted[] = {"/etc",  "/usr",  "/var",  "/run",  "/tmp",
                                          "/root", "/home", "/boot", "/sbin", "/lib/modules"};
    std::vector<std::string> layers;
    for (const char* wanted : kWanted) {
        // A missing directory is made in the layer of its nearest existing parent, if any.
        std::string probe = wanted;
        // lstat stops at a symbolic link even when its target is missing; realpath below then
        // fails for such a link and the entry is passed over.
        struct stat st;
        while (probe != "/" && lstat(probe.c_str(), &st) != 0) probe = Parent(probe);
        char real[PATH_MAX];
        if (realpath(probe.c_str(), real) == nullptr) continue;
        const std::string resolved = real;
        // A path that climbed up to "/" gets no layer: if "/boot" is missing, nothing is overlaid
        // for it.
        if (resolved == "/" || stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        bool covered = false;
        // Only earlier layers are compared, so a parent has to come before its children in
        // kWanted. With "/sbin" linked to "/usr/sbin", the resolved path lies in "/usr" and adds
        // nothing.
        for (const std::string& layer : layers) covered = covered || Inside(resolved, layer);
        if (!covered) layers.push_back(resolved);
    }
    return layers;
}

// Looks at the effective set, because uid 0 alone does not prove the capability: a container's
// root often lacks it. A status file that cannot be read counts as no capability.
bool HasCapSysAdmin() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("CapEff:", 0) != 0) continue;
        // Skips the 7 characters of "CapEff:"; strtoull passes over the blank that follows and
        // reads the mask as hexadecimal.
        const unsigned long long caps = std::strtoull(line.c_str() + 7, nullptr, 16);
        return (caps >> CAP_SYS_ADMIN) & 1;
    }
    return false;
}

// Mount points of this namespace, in mount order, with mountinfo's octal escapes decoded.
std::vector<std::string> MountPoints() {
    std::vector<std::string> points;
    std::ifstream info("/proc/self/mountinfo");
    std::string line;
    while (std::getline(info, line)) {
        std::istringstream fields(line);
        std::string field;
        // The fifth field of a mountinfo line is the mount point; the loop body is empty because
        // each extraction overwrites the field before it.
        for (int i = 0; i < 5 && fields >> field; ++i) {
        }
        std::string point;
        for (size_t at = 0; at < field.size(); ++at) {
            // Decoding has to follow the splitting: a space in a path is written "\040", and
            // decoded earlier it would cut the field in two.
            if (field[at] == '\\' && at + 3 < field.size()) {
                point += static_cast<char>(std::stoi(field.substr(at + 1, 3), nullptr, 8));
                at += 3;
            } else {
                point += field[at];
            }
        }
        points.push_back(point);
    }
    return points;
}

bool KernelFilesystem(const std::string& point) {
    return Inside(point, "/proc") || Inside(point, "/sys") || Inside(point, "/dev");
}

// A bind remount replaces the mount's flags instead of adding to them, so a flag not passed again
// would be dropped, or the remount refused where the kernel has locked it.
unsigned long KeptMountFlags(unsigned long statvfs_flags) {
    unsigned long flags = 0;
    if (statvfs_flags & ST_NOSUID) flags |= MS_NOSUID;
    if (statvfs_flags & ST_NODEV) flags |= MS_NODEV;
    if (statvfs_flags & ST_NOEXEC) flags |= MS_NOEXEC;
    if (statvfs_flags & ST_NOATIME) flags |= MS_NOATIME;
    if (statvfs_flags & ST_NODIRATIME) flags |= MS_NODIRATIME;
    if (statvfs_flags & ST_RELATIME) flags |= MS_RELATIME;
    return flags;
}

// A record of the child for the test: kind, file, line and message, each ended by a NUL byte,
// in one write.
void Report(int fd, const std::string& kind, const std::string& file, int line,
            const std::string& message) {
    std::string record = kind;
    record += '\0';
    record += file;
    record += '\0';
    record += std::to_string(line);
    record += '\0';
    record += message;
    record += '\0';
    // The report file is open with O_APPEND, so one write per record keeps records from several
    // threads or processes from mixing.
    static_cast<void>(::write(fd, record.data(), record.size()));
}

// Makes `dir` and its missing parents.
int MakeDirs(const std::string& dir) {
    // Makes each prefix that ends before a slash, then the whole: "/a/b" makes "/a" and "/a/b".
    // Starting at 1 passes over the leading slash.
    for (size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/') continue;
        if (mkdir(dir.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST) return -1;
    }
    return 0;
}

int CopyFile(const std::string& from, const std::string& to, mode_t mode) {
    std::ifstream in(from, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (!in) return -1;
    // O_NOFOLLOW makes a target that is a symbolic link fail, instead of overwriting the file it
    // points to.
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    const std::string bytes = content.str();
    // The mode given to open is cut by the umask and ignored for an existing file, so fchmod sets
    // it exactly.
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                    fchmod(fd, mode) == 0;
    // close may change errno, which the caller puts into its message.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok ? 0 : -1;
}

}  // namespace

// The two folders have different fates in Enter: "shared" stays the host's, so its contents
// outlive the child, while "layers" is covered by a tmpfs that belongs to the child's namespace.
ThrowawayRoot::ThrowawayRoot() : fakes_(stage_.Join("shared")) {
    if (mkdir(stage_.Join("layers").c_str(), 0700) != 0)
        throw std::runtime_error("cannot create " + stage_.Join("layers"));
}

// An empty result means the root can be used; otherwise the text is the reason for skipping. The
// uid is checked first, so an ordinary user gets the more telling message.
std::string ThrowawayRoot::Unavailable() {
    if (geteuid() != 0) {
        return "skipped: the throw-away root needs root to mount a private namespace, and this "
               "test runs as uid " +
               std::to_string(geteuid());
    }
    if (!HasCapSysAdmin())
        return "skipped: the throw-away root needs CAP_SYS_ADMIN to mount a private namespace";
    return "";
}

std::vector<std::string> ThrowawayRoot::Layers() {
    // Found once per process. The numbers of the stage folders are indexes into this list, so a
    // second search that gave another result would make WrittenLayers point at the wrong folders.
    static const std::vector<std::string> layers = FindLayers();
    return layers;
}

std::vector<std::string> ThrowawayRoot::WrittenLayers() {
    std::vector<std::string> written;
    // Empty in a process that has not been through Enter, such as the test itself. The paths go
    // through this process's own descriptor and mean nothing to another one.
    if (g_stage_fd < 0) return written;
    for (size_t i = 0; i < Layers().size(); ++i)
        written.push_back("/proc/self/fd/" + std::to_string(g_stage_fd) + "/" + std::to_string(i) +
                          "/upper");
    return written;
}

// Only queues the step. Enter looks the source up after the overlays and earlier steps are in
// place, so it is seen as the child sees it, and a later step may cover an earlier one.
void ThrowawayRoot::Bind(const std::string& source, const std::string& target) {
    steps_.push_back({Step::kBind, target, source});
}

void ThrowawayRoot::Tmpfs(const std::string& path, mode_t mode, uint64_t size_bytes) {
    // A size of 0 leaves the size option out in Enter, which gives the kernel's default limit.
    steps_.push_back({Step::kTmpfs, path, "", mode, size_bytes});
}

namespace {

// In the child: runs the body and records its failures, of its own thread and any other, for
// the test. A body that crashes loses them; the crash itself is reported.
int RunBody(const std::function<void()>& body, int report_fd) {
    testing::TestPartResultArray failures;
    {
        using testing::ScopedFakeTestPartResultReporter;
        ScopedFakeTestPartResultReporter all(
            ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
        ScopedFakeTestPartResultReporter own(
            ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        try {
            body();
        } catch (const std::exception& error) {
            // Goes out at once with an empty file name, which RunReported takes as a failure
            // without a source location.
            Report(report_fd, "failure", "", 0, std::string("the body threw: ") + error.what());
        } catch (...) {
            Report(report_fd, "failure", "", 0, "the body threw");
        }
    }
    // Runs after the block above has restored the earlier reporters. Successes and skips are
    // dropped here, since only failures are sent.
    for (int i = 0; i < failures.size(); ++i) {
        const testing::TestPartResult& failure = failures.GetTestPartResult(i);
        if (failure.failed())
            Report(report_fd, "failure", failure.file_name() ? failure.file_name() : "",
                   failure.line_number(), failure.message());
    }
    // Zero even when checks failed, as those travel through the report file. Run can therefore
    // take another exit status as a body that ended early.
    return 0;
}

// Turns the path into a flat file name, "/usr/bin/foo" into "%usr%bin%foo", so that programs of
// the same name in different folders stay apart. AddFake and FakeCalls must both use it to meet at
// the same entry.
std::string FakeName(const std::string& path) {
    if (path.empty() || path[0] != '/')
        throw std::invalid_argument("a fake program needs an absolute path: " + path);
    std::string name = path;
    for (char& c : name)
        if (c == '/') c = '%';
    return name;
}

}  // namespace

void ThrowawayRoot::AddFake(const std::string& path, const std::string& body) {
    // The script is made now, in the calling process; Enter later copies it to its path inside the
    // root.
    steps_.push_back({Step::kFake, path, fakes_.Add(FakeName(path), body)});
}

std::vector<std::vector<std::string>> ThrowawayRoot::FakeCalls(const std::string& path) const {
    return fakes_.Calls(FakeName(path));
}

// Changes the mounts of the calling process for good, so it belongs in a child. The order matters:
// private namespace, fake folder, read-only host, stage, overlays, then the queued steps. Returns
// 0, or a nonzero status after reporting the first failure.
int ThrowawayRoot::Enter(int report_fd) const {
    const auto fail = [report_fd](const std::string& what, const std::string& path) {
        // The kind "setup" tells RunReported that the body was never reached. errno is read here,
        // so no other call may come between the failing one and this.
        Report(report_fd, "setup", "", 0,
               "throw-away root: " + what + " " + path + ": " + std::strerror(errno));
        return 125;
    };
    if (unshare(CLONE_NEWNS) != 0) return fail("unshare", "CLONE_NEWNS");
    // A new namespace starts as a copy whose shared mounts still pass events on; without this step
    // the mounts below could show up on the host.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return fail("make private", "/");
    // Kept as a path because the process's current folder would go on pointing to the host's
    // directory beneath the overlays.
    char cwd[PATH_MAX];
    const bool have_cwd = getcwd(cwd, sizeof cwd) != nullptr;

    // The fake folder stays the host's, writable, so that the fakes' logs outlive the child: a
    // bind of it is made before the host goes read-only and is bound again over the layers.
    const std::string& shared = fakes_.path();
    if (mount(shared.c_str(), shared.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return fail("bind", shared);
    // The descriptor holds on to this bind mount even after an overlay hides its path.
    const int shared_fd = ::open(shared.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (shared_fd < 0) return fail("open", shared);
    // Taken after the bind, so the shared folder is in the list itself and has to be passed over
    // below to stay writable.
    const std::vector<std::string> host_mounts = MountPoints();
    for (const std::string& point : host_mounts) {
        if (KernelFilesystem(point) || point == shared) continue;
        struct statvfs st;
        // A mount point that cannot be queried, for instance one hidden under another mount, is
        // left alone, as is one that is read-only already.
        if (statvfs(point.c_str(), &st) != 0 || (st.f_flag & ST_RDONLY)) continue;
        const unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY | KeptMountFlags(st.f_flag);
        if (mount(nullptr, point.c_str(), nullptr, flags, nullptr) != 0)
            return fail("make read-only", point);
    }

    // Each layer's upper and work folders, on a tmpfs of the child reached through a descriptor:
    // the overlay over "/tmp" hides the stage folder's path.
    const std::string stage = stage_.Join("layers");
    // Mounted after the loop above, so it is not made read-only with the host.
    if (mount("tmpfs", stage.c_str(), "tmpfs", 0, "mode=0700") != 0) return fail("mount", stage);
    const int stage_fd = ::open(stage.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (stage_fd < 0) return fail("open", stage);
    const std::string stage_path = "/proc/self/fd/" + std::to_string(stage_fd) + "/";
    const std::vector<std::string> layers = Layers();
    // All stage folders are made through the plain path before the first overlay goes up, since an
    // overlay may hide that path. This also reads each layer's owner and mode from the host's
    // directory.
    for (size_t i = 0; i < layers.size(); ++i) {
        const std::string base = stage + "/" + std::to_string(i);
        struct stat st;
        if (stat(layers[i].c_str(), &st) != 0) return fail("stat", layers[i]);
        // The merged folder takes the upper folder's owner and mode.
        if (mkdir(base.c_str(), 0700) != 0 || mkdir((base + "/upper").c_str(), 0700) != 0 ||
            mkdir((base + "/work").c_str(), 0700) != 0 ||
            chown((base + "/upper").c_str(), st.st_uid, st.st_gid) != 0 ||
            chmod((base + "/upper").c_str(), st.st_mode & 07777) != 0)
            return fail("make the layer folders in", base);
    }
    for (size_t i = 0; i < layers.size(); ++i) {
        // From here on the stage is reached through the descriptor: layer 0 has its upper folder
        // at "/proc/self/fd/N/0/upper", with N the descriptor's number.
        const std::string base = stage_path + std::to_string(i);
        const std::string options =
            "lowerdir=" + layers[i] + ",upperdir=" + base + "/upper,workdir=" + base + "/work";
        if (mount("overlay", layers[i].c_str(), "overlay", 0, options.c_str()) != 0)
            return fail("mount an overlay over", layers[i]);
    }
    const std::string shared_source = "/proc/self/fd/" + std::to_string(shared_fd);
    if (mount(shared_source.c_str(), shared.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return fail("bind again", shared);
    ::close(shared_fd);
    // Set only when all overlays are up, and left open for the life of the child; O_CLOEXEC closes
    // it when a program is started.
    g_stage_fd = stage_fd;

    for (const Step& step : steps_) {
        const std::string& target = step.target;
        struct stat st;
        switch (step.kind) {
            case Step::kBind: {
                struct stat source;
                if (stat(step.source.c_str(), &source) != 0) return fail("stat", step.source);
                if (lstat(target.c_str(), &st) != 0) {
                    if (MakeDirs(Parent(target)) != 0) return fail("make", Parent(target));
                    // A bind needs a target of the source's kind, so a missing one becomes an
                    // empty folder or an empty file. Below a layer it is made in the upper folder
                    // and not on the host.
                    const int made =
                        S_ISDIR(source.st_mode)
                            ? mkdir(target.c_str(), 0755)
                            : ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                    if (made < 0) return fail("make", target);
                    if (!S_ISDIR(source.st_mode)) ::close(made);
                }
                if (mount(step.source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
                    return fail("bind " + step.source + " over", target);
                break;
            }
            case Step::kTmpfs: {
                if (MakeDirs(target) != 0) return fail("make", target);
                char options[64];
                if (step.size_bytes != 0) {
                    std::snprintf(options, sizeof options, "mode=%o,size=%llu",
                                  static_cast<unsigned>(step.mode),
                                  static_cast<unsigned long long>(step.size_bytes));
                } else {
                    std::snprintf(options, sizeof options, "mode=%o",
                                  static_cast<unsigned>(step.mode));
                }
                if (mount("tmpfs", target.c_str(), "tmpfs", 0, options) != 0)
                    return fail("mount a tmpfs over", target);
                break;
            }
            case Step::kFake:
                if (MakeDirs(Parent(target)) != 0) return fail("make", Parent(target));
                // A copy and not a bind: the program can be replaced or removed in the child like
                // an ordinary file, and in a layer it covers the host's file of that name.
                if (CopyFile(step.source, target, 0755) != 0) return fail("write", target);
                break;
        }
    }
    // The working folder again by its path, now through the layers.
    if (chdir(have_cwd ? cwd : "/") != 0 && chdir("/") != 0) return fail("enter", cwd);
    return 0;
}

// The report goes through an unlinked file, which needs no reader while the child runs and
// vanishes with its last descriptor. It is read only after run has returned, so records written by
// then are included.
RunResult ThrowawayRoot::RunReported(const std::function<RunResult(const RunOptions&, int)>& run,
                                     const RunOptions& options, bool* entered) const {
    // A name of this run's own (runs may go on in parallel, also in forks of the test), opened
    // through open(2), which the thread sanitizer follows.
    static std::atomic<unsigned> runs{0};
    const std::string name =
        stage_.Join("report-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
    const int report_fd =
        ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (report_fd < 0) throw std::runtime_error("cannot create " + name);
    ::unlink(name.c_str());
    RunOptions entering = options;
    entering.before_start = [this, report_fd, &options] {
        // The root is entered before the caller's own hook, which therefore already sees it; if
        // entering fails, the hook is not called.
        if (const int status = Enter(report_fd); status != 0) return status;
        return options.before_start ? options.before_start() : 0;
    };
    RunResult result = run(entering, report_fd);

    std::string records;
    char buffer[4096];
    ssize_t got;
    // Reads at an explicit offset, the number of bytes collected so far, because the file offset
    // is shared with the child and stands wherever its writes left it.
    while ((got = ::pread(report_fd, buffer, sizeof buffer, static_cast<off_t>(records.size()))) >
           0)
        records.append(buffer, static_cast<size_t>(got));
    ::close(report_fd);
    std::vector<std::string> fields;
    for (size_t at = 0, end; (end = records.find('\0', at)) != std::string::npos; at = end + 1)
        fields.push_back(records.substr(at, end - at));
    *entered = true;
    // Report writes four fields per record: kind, file, line and message. An incomplete group at
    // the end is ignored.
    for (size_t i = 0; i + 4 <= fields.size(); i += 4) {
        const std::string& file = fields[i + 1];
        // Lets the caller tell a root that was not set up from a body that went wrong, so that one
        // cause is not reported twice.
        if (fields[i] == "setup") *entered = false;
        if (fields[i] == "setup" || file.empty()) {
            ADD_FAILURE() << fields[i + 3];
        } else {
            ADD_FAILURE_AT(file.c_str(), std::atoi(fields[i + 2].c_str())) << fields[i + 3];
        }
    }
    return result;
}

RunResult ThrowawayRoot::Run(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& options) const {
    bool entered;
    // The exit status is left to the caller to judge; only a root that could not be set up fails
    // the test here.
    return RunReported(
        [&](const RunOptions& entering, int) { return RunProgram(program, args, entering); },
        options, &entered);
}

RunResult ThrowawayRoot::Run(const std::function<void()>& body, const RunOptions& options) const {
    bool entered;
    const RunResult result = RunReported(
        [&](const RunOptions& entering, int report_fd) {
            // The child gets its own copy of the test's memory, so what the body changes in
            // captured variables is not seen by the test; only its reports and the run's result
            // come back.
            return RunInChild([&] { return RunBody(body, report_fd); }, entering);
        },
        options, &entered);
    // RunBody returns 0 whenever it gets to its end, so this catches a body that crashed or called
    // exit, whose collected failures may be lost.
    if (entered && result.exit_code != 0) {
        ADD_FAILURE() << "the body in the throw-away root ended with "
                      << (result.signal != 0 ? "signal " + std::to_string(result.signal)
                                             : "exit status " + std::to_string(result.exit_code))
                      << "; its standard error:\n"
                      << result.err;
    }
    return result;
}

}  // namespace test_support

/*
 * Finds the scheduler's folders by opening them step by step: the data root, the scheduler's
 * folder below it, then a subfolder named by SubdirPath. Paths of folders without a user or task
 * are kept in a map under a mutex, so later calls open nothing. A task's path is put together from
 * the kept path of the tasks folder.
 */
#include "schedule/linux/lib/scheduler_dirs.h"

#include <map>

#include "core/common/static_mutex.h"
#include "core/common/unix/scoped_lock.h"
#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir.h"
#include "enterprise/common/strings/utf8.h"
#include "schedule/linux/lib/scheduler_detail.h"
#include "schedule/linux/lib/scheduler_reset.h"
#include "schedule/linux/lib/scheduler_text.h"

namespace {

// The maker's and the scheduler's folder words are constants, like the registry's: a language
// catalog cannot move paths.
constexpr char16_t kDataPath[] = u"Veltran/Scheduler";

std::string& DataRoot() {
    static std::string root;
    return root;
}

// Guards the map in FixedPaths; both the lookup and the clearing take it.
Common::StaticMutex g_fixed_paths_mutex;

std::map<SchedulerDir, std::string>& FixedPaths() {
    static std::map<SchedulerDir, std::string> paths;
    return paths;
}

std::string WithoutFinalSlash(std::string path) {
    // The length test keeps the root folder "/" from becoming an empty path, which would read as a
    // failure.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string SubdirPathText(SchedulerDir dir) {
    std::unique_ptr<rio_dir> folder = OpenSchedulerSubdir(dir);
    return folder == nullptr ? std::string() : WithoutFinalSlash(SchedulerDirPath(*folder));
}

// User 1000 and task 7 give "tasks/user1000/7" for kTask; a value outside the enumeration gives an
// empty path.
std::u16string SubdirPath(SchedulerDir dir, uint32_t uid, uint32_t task_id) {
    const std::u16string user =
        u"tasks/user" + Common::U16StringFromUtf8(UnsignedText(uid).c_str());
    switch (dir) {
        case SchedulerDir::kTasks:
            return u"tasks";
        case SchedulerDir::kUserTasks:
            return user;
        case SchedulerDir::kTask:
            return user + u"/" + Common::U16StringFromUtf8(UnsignedText(task_id).c_str());
        case SchedulerDir::kLogs:
            return u"logs";
        case SchedulerDir::kWaitData:
            return u"waitdata";
        case SchedulerDir::kWaitCommon:
            return u"waitdata/waitcmn";
        case SchedulerDir::kWaitTask:
            return u"waitdata/waittask";
        case SchedulerDir::kMutexes:
            return u"waitdata/mutexes";
        case SchedulerDir::kServers:
            return u"waitdata/servers";
        case SchedulerDir::kPostponeRuns:
            return u"waitdata/postpone_runs";
        case SchedulerDir::kLockData:
            return u"lockdata";
    }
    return u"";
}

}  // namespace

namespace SchedulerDetail {

void SetDataRootForTesting(const std::string& path) {
    DataRoot() = path;
    {
        // The new root is set before the map is cleared, so paths worked out afterwards lie below
        // it. The inner block releases the mutex before the log file is forgotten.
        Common::ScopedLock<Common::StaticMutex> lock(g_fixed_paths_mutex);
        FixedPaths().clear();
    }
    ForgetSchedulerLogFile();
}

}  // namespace SchedulerDetail

std::unique_ptr<rio_dir> OpenSchedulerDataDir() {
    // The current folder serves only as the object through which the others are opened.
    std::unique_ptr<rio_dir> current(OpenCurrentDir());
    if (current == nullptr) return nullptr;
    std::unique_ptr<rio_dir> root(
        DataRoot().empty()
            ? current->OpenSpecialDir(kSpecialDirVarLib)
            : current->OpenDir(Common::U16StringFromUtf8(DataRoot().c_str()).c_str()));
    if (root == nullptr) return nullptr;
    return std::unique_ptr<rio_dir>(root->OpenDir(kDataPath));
}

std::unique_ptr<rio_dir> OpenSchedulerSubdir(SchedulerDir dir, uint32_t uid, uint32_t task_id) {
    std::unique_ptr<rio_dir> data = OpenSchedulerDataDir();
    if (data == nullptr) return nullptr;
    return std::unique_ptr<rio_dir>(data->OpenDir(SubdirPath(dir, uid, task_id).c_str()));
}

std::string SchedulerDirPath(rio_dir& dir) {
    const char16_t* path = dir.GetPath();
    return path == nullptr ? std::string() : Common::FileNameToSystem(path);
}

// Pass only folders that name no user or task: the map is keyed by `dir` alone, and SubdirPathText
// would open the others with user and task 0.
std::string SchedulerFixedDirPath(SchedulerDir dir) {
    Common::ScopedLock<Common::StaticMutex> lock(g_fixed_paths_mutex);
    std::map<SchedulerDir, std::string>& paths = FixedPaths();
    auto known = paths.find(dir);
    if (known != paths.end()) return known->second;
    std::string path = SubdirPathText(dir);
    // A failure is not kept, so the next call tries again.
    if (!path.empty()) paths.emplace(dir, path);
    return path;
}

// The text after the tasks folder must match what SubdirPath builds for kTask, or this path and
// the opened folder would differ. No task folder is opened here, so an answer does not mean that
// it exists.
std::string SchedulerTaskDirPath(uint32_t uid, uint32_t task_id) {
    const std::string tasks = SchedulerFixedDirPath(SchedulerDir::kTasks);
    if (tasks.empty()) return tasks;
    return tasks + "/user" + UnsignedText(uid) + "/" + UnsignedText(task_id);
}

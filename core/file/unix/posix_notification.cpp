// The watcher thread of directory change notification and the notification operations of the
// POSIX directory.
#include "core/file/unix/posix_notification.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>

#include "core/common/safe_assert.h"
#include "core/common/unix/monotonic_wait.h"
#include "core/file/unix/posix_dir_detail.h"
#include "core/file/unix/posix_error.h"
#include "core/include/file/notification_sink.h"

namespace {

constexpr char kNotificationSource[] = "core/file/unix/posix_notification";

// The seconds of a modification time hold 0 with these nanoseconds when no time was seen yet,
// or when the directory could not be examined.
constexpr int64_t kNoTimeSeen = -1;
constexpr int64_t kExamineFailed = -2;

}  // namespace

struct NotificationRecord {
    explicit NotificationRecord(std::string directory) : path(std::move(directory)) {}

    std::string path;  // the registering directory's, copied so it outlives that object
    notification_sink* sink = nullptr;  // one reference held
    int64_t lastSeconds = 0;
    int64_t lastNanoseconds = kNoTimeSeen;
    bool queued = false;  // on the watch ring
    int32_t users = 1;    // directory objects that point here
    NotificationRecord* prev = nullptr;
    NotificationRecord* next = nullptr;
};

namespace {

// The process-wide state, all under `watcher_mutex`, which is also the condition's. Constant
// initialised, so that it outlives every directory object.
pthread_mutex_t watcher_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t watcher_condition = PTHREAD_COND_INITIALIZER;
bool condition_on_monotonic_clock = false;
pthread_t watcher_thread = 0;  // 0 while no thread runs
// The ring's entry point: the record the watcher takes next.
NotificationRecord* CurrentNotification = nullptr;
uint32_t NotificationCount = 0;
bool stop_requested = false;

// Under the mutex. A new record is served last.
void Queue(NotificationRecord* record) {
    if (record->queued) return;
    ++NotificationCount;
    record->queued = true;
    if (CurrentNotification == nullptr) {
        record->prev = record->next = record;
        CurrentNotification = record;
        pthread_cond_signal(&watcher_condition);
        return;
    }
    record->next = CurrentNotification;
    record->prev = CurrentNotification->prev;
    CurrentNotification->prev->next = record;
    CurrentNotification->prev = record;
}

// Under the mutex.
void Unqueue(NotificationRecord* record) {
    --NotificationCount;
    record->queued = false;
    if (record->next == record) {
        CurrentNotification = nullptr;
    } else {
        record->prev->next = record->next;
        record->next->prev = record->prev;
        if (CurrentNotification == record) CurrentNotification = record->next;
    }
    record->prev = record->next = nullptr;
}

// Under the mutex, which it gives up while the sink runs.
void ReportChange(NotificationRecord* record) {
    std::string path = record->path;
    ++record->users;
    notification_sink* sink = record->sink;
    sink->AddRef();
    pthread_mutex_unlock(&watcher_mutex);
    {
        // Its destructor gives back the use it holds, and frees the record when the registering
        // directory has gone meanwhile.
        posix_dir temporary(std::move(path), record);
        sink->OnChange(&temporary);
        sink->Release();
    }
    pthread_mutex_lock(&watcher_mutex);
}

void* WatcherMain(void* /*argument*/) {
    pthread_mutex_lock(&watcher_mutex);
    while (!stop_requested) {
        NotificationRecord* record = CurrentNotification;
        if (record == nullptr) {
            pthread_cond_wait(&watcher_condition, &watcher_mutex);
            continue;
        }
        CurrentNotification = record->next;
        struct stat data;
        int64_t seconds = 0;
        int64_t nanoseconds = kExamineFailed;
        if (stat(record->path.c_str(), &data) == 0) {
            seconds = data.st_mtim.tv_sec;
            nanoseconds = data.st_mtim.tv_nsec;
        }
        if (seconds != record->lastSeconds || nanoseconds != record->lastNanoseconds) {
            const bool first_look =
                record->lastSeconds == 0 && record->lastNanoseconds == kNoTimeSeen;
            record->lastSeconds = seconds;
            record->lastNanoseconds = nanoseconds;
            if (!first_look) {
                // Reported once; the directory waits for RearmNotification.
                if (record->queued) Unqueue(record);
                ReportChange(record);
                if (stop_requested) break;
                if (CurrentNotification == nullptr) continue;
            }
        }
        const timespec deadline = Common::detail::MonotonicDeadline(
            detail::NotificationWaitMilliseconds(NotificationCount));
        pthread_cond_timedwait(&watcher_condition, &watcher_mutex, &deadline);
    }
    pthread_mutex_unlock(&watcher_mutex);
    return nullptr;
}

// Under the mutex.
bool StartWatcher() {
    if (!condition_on_monotonic_clock) {
        // A change of the wall clock must neither stall nor hurry the polling.
        pthread_cond_destroy(&watcher_condition);
        Common::detail::InitMonotonicCondition(&watcher_condition);
        condition_on_monotonic_clock = true;
    }
    if (pthread_create(&watcher_thread, nullptr, WatcherMain, nullptr) == 0) return true;
    watcher_thread = 0;
    return false;
}

// Stops the watcher at process exit; directories still registered then are reported.
void StopWatcher() {
    pthread_mutex_lock(&watcher_mutex);
    if (watcher_thread == 0) {
        pthread_mutex_unlock(&watcher_mutex);
        return;
    }
    COMMON_SAFE_ASSERT(CurrentNotification == 0, kNotificationSource, 210);
    COMMON_SAFE_ASSERT(NotificationCount == 0, kNotificationSource, 211);
    stop_requested = true;
    const pthread_t thread = watcher_thread;
    watcher_thread = 0;
    pthread_cond_signal(&watcher_condition);
    pthread_mutex_unlock(&watcher_mutex);
    const int res = pthread_join(thread, nullptr);
    COMMON_SAFE_ASSERT(!res, kNotificationSource, 221);
}

struct WatcherStop {
    ~WatcherStop() { StopWatcher(); }
} watcher_stop;

}  // namespace

namespace detail {

uint32_t NotificationWaitMilliseconds(uint32_t count) {
    return std::max<uint32_t>(100, 1000 / std::max<uint32_t>(count, 1));
}

}  // namespace detail

posix_dir::posix_dir(std::string path, NotificationRecord* notification)
    : path_(std::move(path)), notification_(notification) {}

void posix_dir::EnableNotification(notification_sink* sink) {
    // Released and freed after the lock is given up: a sink's destructor is the caller's code.
    notification_sink* released = nullptr;
    NotificationRecord* freed = nullptr;
    pthread_mutex_lock(&watcher_mutex);
    NotificationRecord* record = notification_;
    if (sink != nullptr) {
        if (record != nullptr) {
            released = record->sink;
        } else {
            // Not restarted once stopped at exit.
            if (watcher_thread == 0 && !stop_requested && !StartWatcher()) {
                pthread_mutex_unlock(&watcher_mutex);
                error = MakeFileError(kFileErrorOpen,
                                      COMMON_ERROR_SITE(kPosixSource, "EnableNotification", 1229));
                return;
            }
            record = new NotificationRecord(path_);
            notification_ = record;
        }
        sink->AddRef();
        record->sink = sink;
        Queue(record);
    } else if (record != nullptr) {
        if (--record->users == 0) {
            if (record->queued) Unqueue(record);
            released = record->sink;
            freed = record;
        }
        notification_ = nullptr;
    }
    pthread_mutex_unlock(&watcher_mutex);
    if (released != nullptr) released->Release();
    delete freed;
    error = Common::Error();
}

void posix_dir::RearmNotification() {
    pthread_mutex_lock(&watcher_mutex);
    if (notification_ != nullptr) Queue(notification_);
    pthread_mutex_unlock(&watcher_mutex);
}

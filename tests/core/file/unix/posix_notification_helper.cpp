// The stop step of the watcher thread at process exit.
//   registered DIR: leaves DIR registered when main returns
//   unregistered DIR: switches notification off again before main returns
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir.h"
#include "core/include/file/notification_sink.h"

namespace {

class QuietSink : public notification_sink {
public:
    void OnChange(posix_dir* /*dir*/) override {}
};

}  // namespace

// Reachable until exit (and visible outside, so it is kept), so that leak checkers see a
// registration, not a leak.
rio_dir* g_registered = nullptr;

int main(int argc, char** argv) {
    const bool keep = argc == 3 && std::strcmp(argv[1], "registered") == 0;
    if (argc != 3 || (!keep && std::strcmp(argv[1], "unregistered") != 0)) {
        std::fprintf(stderr, "usage: posix_notification_helper registered|unregistered DIR\n");
        return 2;
    }
    std::unique_ptr<rio_dir> current(OpenCurrentDir());
    const std::u16string path = Common::FileNameFromSystem(argv[2]);
    std::unique_ptr<rio_dir> dir(current->OpenDir(path.c_str()));
    auto* sink = new QuietSink;
    dir->EnableNotification(sink);
    sink->Release();
    if (dir->error.Failed()) return 3;
    if (keep)
        g_registered = dir.release();
    else
        dir->EnableNotification(nullptr);
    return 0;
}

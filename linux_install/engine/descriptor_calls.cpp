/*
 * Replaces a file by writing a temporary one beside it and renaming that over the old name. The
 * system calls go through an interface that CurrentDescriptorCalls picks for each replacement: the
 * object set for testing, or else one shared object that forwards to the system.
 */
#include "linux_install/engine/descriptor_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "linux_install/engine/descriptor.h"
#include "linux_install/engine/descriptor_calls_detail.h"

namespace {

class SystemDescriptorCalls : public DescriptorCalls {
public:
    int Open(const char* path, int flags) override { return open(path, flags); }
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        return openat(dir, name, flags, mode);
    }
    int Fchmod(int fd, mode_t mode) override { return fchmod(fd, mode); }
    int Fsync(int fd) override { return fsync(fd); }
    int RenameAt(int from_dir, const char* from, int to_dir, const char* to) override {
        return renameat(from_dir, from, to_dir, to);
    }
    int UnlinkAt(int dir, const char* name, int flags) override {
        return unlinkat(dir, name, flags);
    }
    bool WriteAll(int fd, const void* data, size_t size) override {
        return ::WriteAll(fd, data, size);
    }
};

// Not owned: whoever sets it keeps the object alive until it is reset to null.
DescriptorCalls* g_test_calls = nullptr;

}  // namespace

DescriptorCalls::~DescriptorCalls() = default;

std::unique_ptr<DescriptorCalls> CreateSystemDescriptorCalls() {
    return std::make_unique<SystemDescriptorCalls>();
}

DescriptorCalls& CurrentDescriptorCalls() {
    // Made on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::unique_ptr<DescriptorCalls> system = CreateSystemDescriptorCalls();
    return g_test_calls != nullptr ? *g_test_calls : *system;
}

ReplaceResult ReplaceFile(const std::string& dir_path, const char* temp_name, const char* name,
                          const void* data, size_t size, mode_t mode) {
    DescriptorCalls& calls = CurrentDescriptorCalls();
    // Later steps name their files relative to this descriptor, so they all act on the same
    // directory even if its path is renamed meanwhile.
    const ScopedDescriptor dir(calls.Open(dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A directory that failed to open skips the creation, and both failures end in the one check
    // below.
    const ScopedDescriptor file(
        dir.get() == -1 ? -1
                        : calls.OpenAt(dir.get(), temp_name,
                                       O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.get() == -1) return ReplaceResult::kCreateFailed;
    // The mode given to openat is reduced by the umask and ignored for a file that already exists,
    // hence the fchmod. The fsync must precede the rename, or a crash could leave the new name on
    // data that never reached the disk.
    if (calls.Fchmod(file.get(), mode) != 0 || !calls.WriteAll(file.get(), data, size) ||
        calls.Fsync(file.get()) != 0 ||
        calls.RenameAt(dir.get(), temp_name, dir.get(), name) != 0) {
        calls.UnlinkAt(dir.get(), temp_name, 0);
        return ReplaceResult::kWriteFailed;
    }
    // The new file is already in place, so the result of this flush does not change the answer.
    calls.Fsync(dir.get());
    return ReplaceResult::kReplaced;
}

namespace Engine::detail {

void SetDescriptorCallsForTesting(DescriptorCalls* calls) { g_test_calls = calls; }

}  // namespace Engine::detail

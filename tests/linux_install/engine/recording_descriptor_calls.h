// Descriptor calls that do what the system's do and note each one, the descriptors named by the
// paths they were opened on, so that a test sees in which order a record reaches the disk; a
// chosen rename can be made to fail as on a full disk.
#pragma once

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "linux_install/engine/descriptor_calls.h"
#include "linux_install/engine/descriptor_calls_detail.h"

namespace test_support {

class RecordingDescriptorCalls : public DescriptorCalls {
public:
    RecordingDescriptorCalls() { Engine::detail::SetDescriptorCallsForTesting(this); }
    ~RecordingDescriptorCalls() override { Engine::detail::SetDescriptorCallsForTesting(nullptr); }
    RecordingDescriptorCalls(const RecordingDescriptorCalls&) = delete;
    RecordingDescriptorCalls& operator=(const RecordingDescriptorCalls&) = delete;

    // The `count`-th rename from now on (1: the next) fails with ENOSPC.
    void FailRename(int count) { renames_until_failure_ = count; }

    int Open(const char* path, int flags) override {
        return Opened(system_->Open(path, flags), path);
    }
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        return Opened(system_->OpenAt(dir, name, flags, mode), In(dir, name));
    }
    int Fchmod(int fd, mode_t mode) override {
        calls.push_back("fchmod " + names_[fd]);
        return system_->Fchmod(fd, mode);
    }
    int Fsync(int fd) override {
        calls.push_back("fsync " + names_[fd]);
        return system_->Fsync(fd);
    }
    int RenameAt(int from_dir, const char* from, int to_dir, const char* to) override {
        calls.push_back("rename " + In(from_dir, from) + " " + In(to_dir, to));
        if (renames_until_failure_ > 0 && --renames_until_failure_ == 0) {
            errno = ENOSPC;
            return -1;
        }
        return system_->RenameAt(from_dir, from, to_dir, to);
    }
    int UnlinkAt(int dir, const char* name, int flags) override {
        calls.push_back("unlink " + In(dir, name));
        return system_->UnlinkAt(dir, name, flags);
    }
    bool WriteAll(int fd, const void* data, size_t size) override {
        calls.push_back("write " + names_[fd]);
        return system_->WriteAll(fd, data, size);
    }

    std::vector<std::string> calls;

private:
    int Opened(int fd, const std::string& path) {
        calls.push_back("open " + path);
        if (fd != -1) names_[fd] = path;
        return fd;
    }
    std::string In(int dir, const char* name) { return names_[dir] + "/" + name; }

    std::unique_ptr<DescriptorCalls> system_ = CreateSystemDescriptorCalls();
    std::map<int, std::string> names_;
    int renames_until_failure_ = 0;
};

}  // namespace test_support

// A sequential input file over a resource file handle; the archive side's failures become the
// wrapper's own sticky error, rebuilt from their serialized form.
#pragma once

#include "core/include/file/file.h"

namespace Common {

class SIFileWrapper : public si_file {
public:
    // Takes ownership of `handle`, which is closed with the wrapper.
    explicit SIFileWrapper(si_file* handle) : handle_(handle) {}
    ~SIFileWrapper() override;

    void Read(void* buffer, uint64_t count, uint64_t& read) override;
    void Rewind() override;
    uint64_t Size() override;

private:
    // Makes the handle's error, or `fallback` when it hands over none, the sticky error.
    void TakeHandleError(Error fallback);

    si_file* handle_;
};

}  // namespace Common

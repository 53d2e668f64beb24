/*
 * Keeps a file's bytes in one string and serves reads and writes at a signed position. The seek
 * methods store the position unchecked; Read and Write decide what a place outside the contents
 * means. Read and Write move the position by what they transferred, and Truncate leaves it alone.
 * Once an error is set, these three do nothing until it is cleared.
 */
#include "core/file/memfile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

class MemoryFileImpl final : public Common::MemoryFile {
public:
    void Read(void* buffer, uint64_t count, uint64_t& read) override;
    const unsigned char* GetData() override {
        return data_.empty() ? nullptr : reinterpret_cast<const unsigned char*>(data_.data());
    }
    uint64_t Seek(int64_t position) override {
        position_ = position;
        return static_cast<uint64_t>(position_);
    }
    uint64_t Skip(int64_t distance) override {
        position_ += distance;
        return static_cast<uint64_t>(position_);
    }
    uint64_t SeekEnd(int64_t distance) override {
        position_ = static_cast<int64_t>(data_.size()) + distance;
        return static_cast<uint64_t>(position_);
    }
    uint64_t Size() override { return data_.size(); }
    void Write(const void* buffer, uint64_t count, uint64_t& written) override;
    void Truncate(uint64_t size) override;

private:
    // std::string keeps the zero byte behind the contents that GetData promises.
    std::string data_;
    int64_t position_ = 0;
};

void MemoryFileImpl::Read(void* buffer, uint64_t count, uint64_t& read) {
    read = 0;
    if (error.Failed() || count == 0 || position_ < 0) return;
    const auto position = static_cast<uint64_t>(position_);
    if (position >= data_.size()) return;
    const uint64_t n = std::min<uint64_t>(count, data_.size() - position);
    std::memcpy(buffer, data_.data() + position, n);
    position_ += static_cast<int64_t>(n);
    read = n;
}

void MemoryFileImpl::Write(const void* buffer, uint64_t count, uint64_t& written) {
    written = 0;
    if (error.Failed() || count == 0) return;
    // A negative position turns into a huge unsigned value, so the limit check below stops it too.
    const auto position = static_cast<uint64_t>(position_);
    if (position >= Common::kMemoryFileLimit) return;
    // A write that crosses the limit is cut short: at position 0x3FFFFFFE with count 10, n is 2
    // and `written` tells the caller so.
    const uint64_t n = std::min<uint64_t>(count, Common::kMemoryFileLimit - position);
    try {
        if (position == data_.size()) {
            // Appending, as nearly every writer does: no zero-filling of what is written next.
            data_.append(static_cast<const char*>(buffer), n);
        } else {
            // Resizing fills a gap with zeros: with 10 bytes held, writing 4 at position 20 grows
            // the contents to 24 and leaves bytes 10 to 19 zero. A write inside the contents does
            // not shrink them.
            if (data_.size() < position + n) data_.resize(position + n);
            std::memcpy(&data_[position], buffer, n);
        }
    } catch (const std::bad_alloc&) {
        error =
            MakeFileError(kFileErrorNoMemory, COMMON_ERROR_SITE("core/file/memfile", "Write", 99));
        return;
    }
    // Reached only after the bytes are stored, so a failed allocation leaves the position and
    // contents unchanged.
    position_ += static_cast<int64_t>(n);
    written = n;
}

void MemoryFileImpl::Truncate(uint64_t size) {
    if (error.Failed() || size == data_.size()) return;
    // Unlike Write, which shortens the request, a size past the limit is refused as a whole.
    if (size > Common::kMemoryFileLimit) {
        error =
            MakeFileError(kFileErrorWrite, COMMON_ERROR_SITE("core/file/memfile", "Truncate", 110));
        return;
    }
    try {
        // A larger size extends the file with zeros. The position may end up behind the new end,
        // where Read delivers nothing.
        data_.resize(size);
    } catch (const std::bad_alloc&) {
        error = MakeFileError(kFileErrorNoMemory,
                              COMMON_ERROR_SITE("core/file/memfile", "Truncate", 122));
    }
}

}  // namespace

Common::MemoryFile* CreateMemoryFile() { return new MemoryFileImpl(); }

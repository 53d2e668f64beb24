// One open member of a zip archive: a sequential file that reads the member once from the front,
// inflating a deflated member and checking its CRC-32.
#include <zlib.h>

#include <algorithm>
#include <memory>

#include "core/common/unix/scoped_lock.h"
#include "core/file/zipfile_detail.h"

namespace zip_detail {

namespace {

// The most compressed bytes fetched from the archive in one refill, and so the size of input_.
constexpr uint32_t kInputSize = 32768;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// zlib's window bits for a raw deflate stream (no zlib header or trailer), as zip members hold.
constexpr int kRawDeflateWindowBits = -15;

// Holding state_ keeps the archive's file and mutex alive as long as this member is open. Members
// share that file's position, so each one tracks its own place in data_position_ and takes the
// mutex around its seeks and reads.
class file_in_zip final : public si_file {
public:
    file_in_zip(std::shared_ptr<zip_file_state> state, CentralRecord record);
    ~file_in_zip() override {
        // stream_ is non-null only when inflateInit2 succeeded, so inflateEnd is not called on a
        // stream that was never set up.
        if (stream_) inflateEnd(stream_.get());
    }

    void Read(void* buffer, uint64_t count, uint64_t& read) override;
    void Rewind() override {
        if (!error.Failed())
            error =
                MakeFileError(kFileErrorNotSupported, COMMON_ERROR_SITE(kSource, "Rewind", 160));
    }
    uint64_t Size() override { return size_; }

private:
    void ReadLocalHeader();
    uint64_t ReadStored(void* buffer, uint32_t count);
    uint64_t ReadDeflated(void* buffer, uint32_t count);

    std::shared_ptr<zip_file_state> state_;
    CentralRecord record_;
    std::unique_ptr<z_stream> stream_;
    std::unique_ptr<unsigned char[]> input_;
    uint64_t local_header_position_;
    // Archive offset of the next byte to fetch. It advances by the same amount as
    // compressed_remaining_ falls.
    uint64_t data_position_ = 0;
    // Running CRC-32 of the bytes delivered so far; zlib's crc32 starts from 0.
    uint32_t crc_ = 0;
    // Counts bytes not yet fetched from the archive, whereas uncompressed_remaining_ counts bytes
    // not yet delivered to the caller.
    uint32_t compressed_remaining_;
    uint32_t uncompressed_remaining_;
    uint64_t size_;
};

file_in_zip::file_in_zip(std::shared_ptr<zip_file_state> state, CentralRecord record)
    : state_(std::move(state)),
      record_(record),
      local_header_position_(state_->archive_start + record.LocalHeaderOffset()),
      compressed_remaining_(record.CompressedSize()),
      uncompressed_remaining_(record.UncompressedSize()),
      size_(record.UncompressedSize()) {
    {
        // The lock covers just the header read, which moves the shared file's position; the
        // inflate setup below touches this object alone.
        Common::ScopedLock<Common::Mutex> lock(state_->mutex);
        ReadLocalHeader();
    }
    if (error.Failed() || record_.Method() != kDeflated) return;
    input_.reset(new unsigned char[kInputSize]);
    // The parentheses zero the structure: null allocator fields make zlib use its own, and
    // avail_in of 0 makes the first ReadDeflated fetch input.
    stream_.reset(new z_stream());
    if (inflateInit2(stream_.get(), kRawDeflateWindowBits) != Z_OK) {
        stream_.reset();
        error = MakeFileError(kFileErrorNoMemory, COMMON_ERROR_SITE(kSource, "file_in_zip", 182));
    }
}

// Checks the local header against the central record and finds the member's data, which must
// lie inside the file.
void file_in_zip::ReadLocalHeader() {
    if (record_.Method() != kStored && record_.Method() != kDeflated) {
        error = MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE(kSource, "ReadLocalHeader", 198));
        return;
    }
    ri_file& file = *state_->file;
    const Common::Error corrupted =
        MakeFileError(kFileErrorCorrupted, COMMON_ERROR_SITE(kSource, "ReadLocalHeader", 215));
    // The header must lie inside the file before it is read, as its offset comes from the archive
    // itself.
    if (!Fits(local_header_position_, kLocalHeaderSize, state_->file_size)) {
        error = corrupted;
        return;
    }
    unsigned char header[kLocalHeaderSize];
    file.Seek(static_cast<int64_t>(local_header_position_));
    if (!::Read(file, header, sizeof header)) {
        error = ErrorWithFileCause(kFileErrorRead,
                                   COMMON_ERROR_SITE(kSource, "ReadLocalHeader", 205), file);
        return;
    }
    // With a data descriptor the CRC and sizes follow the data, so the local fields need not match
    // and just the signature and method are compared. Reading relies on the central record's
    // values in both cases.
    const bool descriptor = (LoadLe16(header + 6) & kDataDescriptorFlag) != 0;
    if (LoadLe32(header) != kLocalHeaderSignature || LoadLe16(header + 8) != record_.Method() ||
        (!descriptor && (LoadLe32(header + 14) != record_.Crc() ||
                         LoadLe32(header + 18) != record_.CompressedSize() ||
                         LoadLe32(header + 22) != record_.UncompressedSize()))) {
        error = corrupted;
        return;
    }
    // The name and extra field lengths are taken from the local header, since its extra field may
    // differ from the central one. A header at 100 with its 30 fixed bytes, a name of 8 and an
    // extra field of 4 puts the data at 142.
    data_position_ =
        local_header_position_ + kLocalHeaderSize + LoadLe16(header + 26) + LoadLe16(header + 28);
    if (!Fits(data_position_, record_.CompressedSize(), state_->file_size)) error = corrupted;
}

void file_in_zip::Read(void* buffer, uint64_t count, uint64_t& read) {
    Common::ScopedLock<Common::Mutex> lock(state_->mutex);
    read = 0;
    // An error is final for reading: later calls deliver nothing and leave it in place.
    if (count == 0 || error.Failed()) return;
    if (uncompressed_remaining_ != 0) {
        // The cast cannot lose bits, because the minimum is bounded by a 32-bit counter. Output
        // beyond the size in the central record is not requested.
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(count, uncompressed_remaining_));
        // Fewer than n bytes is not an error in itself; an empty result is, while bytes are still
        // due.
        read = stream_ ? ReadDeflated(buffer, n) : ReadStored(buffer, n);
        uncompressed_remaining_ -= static_cast<uint32_t>(read);
        if (read != 0) {
            crc_ = static_cast<uint32_t>(
                crc32(crc_, static_cast<const Bytef*>(buffer), static_cast<uInt>(read)));
        } else if (!error.Failed()) {
            // The data ended early or would not inflate.
            error = MakeFileError(kFileErrorCorrupted, COMMON_ERROR_SITE(kSource, "Read", 141));
            return;
        }
    }
    // Checked as soon as the last byte is delivered, so that a reader that stops after exactly
    // the member's size still learns of corruption.
    if (uncompressed_remaining_ == 0 && crc_ != record_.Crc() && !error.Failed())
        error = MakeFileError(kFileErrorCorrupted, COMMON_ERROR_SITE(kSource, "Read", 82));
}

// Every read seeks first: one file object serves all members of the archive.
uint64_t file_in_zip::ReadStored(void* buffer, uint32_t count) {
    // If the compressed size is the smaller of the two sizes, k reaches 0 first and Read reports
    // the empty result as corruption.
    const uint32_t k = std::min(count, compressed_remaining_);
    ri_file& file = *state_->file;
    file.Seek(static_cast<int64_t>(data_position_));
    uint64_t got = 0;
    file.Read(buffer, k, got);
    // On failure the position and counters stay as they were, and whatever arrived in the buffer
    // is not counted.
    if (file.error.Failed()) {
        error = ErrorWithFileCause(kFileErrorRead, COMMON_ERROR_SITE(kSource, "Read", 129), file);
        return 0;
    }
    data_position_ += got;
    compressed_remaining_ -= static_cast<uint32_t>(got);
    return got;
}

uint64_t file_in_zip::ReadDeflated(void* buffer, uint32_t count) {
    z_stream& z = *stream_;
    ri_file& file = *state_->file;
    // The output fields are set anew for each call, while next_in and avail_in persist, so input
    // left over from one call is used by the next.
    z.next_out = static_cast<Bytef*>(buffer);
    z.avail_out = count;
    int status;
    do {
        if (z.avail_in == 0 && compressed_remaining_ != 0) {
            const uint32_t k = std::min(compressed_remaining_, kInputSize);
            file.Seek(static_cast<int64_t>(data_position_));
            uint64_t got = 0;
            file.Read(input_.get(), k, got);
            if (file.error.Failed()) {
                // The bytes inflated earlier in this call are still returned, and Read adds them
                // to the CRC, with the error set beside them.
                error = ErrorWithFileCause(kFileErrorRead, COMMON_ERROR_SITE(kSource, "Read", 104),
                                           file);
                break;
            }
            z.next_in = input_.get();
            z.avail_in = static_cast<uInt>(got);
            data_position_ += got;
            compressed_remaining_ -= static_cast<uint32_t>(got);
        }
        // A finished stream, missing input and bad data all end the loop through a status other
        // than Z_OK. Output produced so far is delivered first; if more is due, the next Read gets
        // nothing and reports corruption.
        status = inflate(&z, Z_SYNC_FLUSH);
    } while (status == Z_OK && z.avail_out != 0);
    return count - z.avail_out;
}

}  // namespace

// An object is returned even when its local header is bad; the caller learns of that from the
// object's error member.
si_file* OpenMember(std::shared_ptr<zip_file_state> state, CentralRecord record) {
    return new file_in_zip(std::move(state), record);
}

}  // namespace zip_detail

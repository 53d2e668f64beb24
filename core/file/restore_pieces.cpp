#include "core/file/restore_pieces.h"

#include <utility>

#include "core/file/backup_detail.h"

namespace RestoreHelpers {

// Reads one stream across its pieces. Like any file it stops early only at the end of the
// stream, so a record cut by a piece boundary reads whole.
class RestoreStreams::Reader final : public si_file {
public:
    Reader(RestoreStreams& streams, std::unique_ptr<si_file> first)
        : streams_(streams), piece_(std::move(first)) {}

    void Read(void* buffer, uint64_t count, uint64_t& read) override {
        read = 0;
        if (error.Failed()) return;
        auto* out = static_cast<unsigned char*>(buffer);
        while (read < count && piece_ != nullptr) {
            uint64_t got = 0;
            piece_->Read(out + read, count - read, got);
            read += got;
            if (piece_->error.Failed()) {
                error = piece_->TakeError();
                return;
            }
            // A piece stops early only at its end.
            if (read < count) piece_ = streams_.NextPiece();
        }
    }
    // A stream is read once, and its length is known only at its end.
    void Rewind() override {
        if (!error.Failed())
            error = MakeFileError(kFileErrorNotSupported,
                                  COMMON_ERROR_SITE(kBackupSource, "Rewind", 1345));
    }
    uint64_t Size() override {
        if (!error.Failed())
            error = MakeFileError(kFileErrorNotSupported,
                                  COMMON_ERROR_SITE(kBackupSource, "Size", 1347));
        return 0;
    }

private:
    RestoreStreams& streams_;
    std::unique_ptr<si_file> piece_;
};

si_file* RestoreStreams::NextStream(uint8_t& kind) {
    // What the reader of the previous stream left unread is dropped.
    while (NextPiece() != nullptr) {
    }
    Fetch();
    if (ahead_ == nullptr) return nullptr;
    stream_open_ = true;
    stream_kind_ = ahead_kind_;
    kind = ahead_kind_;
    return new Reader(*this, std::move(ahead_));
}

std::unique_ptr<si_file> RestoreStreams::NextPiece() {
    if (!stream_open_) return nullptr;
    Fetch();
    if (ahead_ == nullptr || ahead_kind_ != stream_kind_) {
        stream_open_ = false;
        return nullptr;
    }
    return std::move(ahead_);
}

void RestoreStreams::Fetch() {
    if (ahead_ != nullptr || source_done_) return;
    ahead_.reset(source_.NextChunk(ahead_kind_));
    source_done_ = ahead_ == nullptr;
}

}  // namespace RestoreHelpers

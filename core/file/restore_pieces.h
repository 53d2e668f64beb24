// The pieces that a restore source hands out, grouped into streams. A source may cut a stream
// into pieces anywhere, even inside a record, so a stream is the run of consecutive pieces of
// one kind and is read as one byte sequence.
#pragma once

#include <cstdint>
#include <memory>

#include "core/file/backup.h"

namespace RestoreHelpers {

class RestoreStreams {
public:
    explicit RestoreStreams(RestoreSource& source) : source_(source) {}
    RestoreStreams(const RestoreStreams&) = delete;
    RestoreStreams& operator=(const RestoreStreams&) = delete;

    // A reader of the next stream and its kind, or null when the source has no more pieces.
    // The caller owns the reader, which must not outlive this object. Whatever the reader of
    // the previous stream left unread is dropped first.
    si_file* NextStream(uint8_t& kind);

private:
    class Reader;

    // The next piece of the open stream, or null at its end.
    std::unique_ptr<si_file> NextPiece();
    // Asks the source for a piece unless one is waiting or the source has no more.
    void Fetch();

    RestoreSource& source_;
    std::unique_ptr<si_file> ahead_;  // the next piece, not yet handed out
    uint8_t ahead_kind_ = 0;
    bool source_done_ = false;
    bool stream_open_ = false;
    uint8_t stream_kind_ = 0;
};

}  // namespace RestoreHelpers

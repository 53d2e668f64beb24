// Backup sinks, restore sources and callbacks that live in memory, and encoders of the stream
// records, for tests of the backup streams. Header-only, so that helper programs (which link
// only the core library) can use them too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/common/byte_order.h"
#include "core/file/backup.h"
#include "core/file/utils.h"

namespace test_support {

struct RecordedStream {
    int kind;
    std::vector<std::string> chunks;

    std::string Bytes() const {
        std::string all;
        for (const std::string& chunk : chunks) all += chunk;
        return all;
    }
};

// Keeps every stream it is given. `refuse_kind` makes BeginStream of that kind fail with 0x40003
// (site "backup_streams" "BeginStream" 1).
class RecordingBackupSink : public BackupSink {
public:
    BackupStream* BeginStream(int kind) override {
        if (kind == refuse_kind) {
            error = MakeFileError(kFileErrorWrite,
                                  COMMON_ERROR_SITE("backup_streams", "BeginStream", 1));
            return nullptr;
        }
        streams.push_back({kind, {}});
        return new Stream(streams, streams.size() - 1);
    }

    std::vector<int> Kinds() const {
        std::vector<int> kinds;
        for (const RecordedStream& stream : streams) kinds.push_back(stream.kind);
        return kinds;
    }
    // The first stream of `kind`, or null.
    const RecordedStream* Find(int kind) const {
        for (const RecordedStream& stream : streams)
            if (stream.kind == kind) return &stream;
        return nullptr;
    }

    std::vector<RecordedStream> streams;
    int refuse_kind = -1;

private:
    class Stream : public BackupStream {
    public:
        // By index: later streams may move the list.
        Stream(std::vector<RecordedStream>& streams, size_t index)
            : streams_(streams), index_(index) {}
        void Write(raw_data** chunk) override {
            streams_[index_].chunks.emplace_back(reinterpret_cast<const char*>((*chunk)->Data()),
                                                 (*chunk)->length);
        }

    private:
        std::vector<RecordedStream>& streams_;
        size_t index_;
    };
};

// Hands out the given pieces in order, each as a memory file of its bytes.
class MemoryRestoreSource : public RestoreSource {
public:
    using Piece = std::pair<uint8_t, std::string>;
    explicit MemoryRestoreSource(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {}
    // One piece per recorded stream.
    explicit MemoryRestoreSource(const std::vector<RecordedStream>& streams) {
        for (const RecordedStream& stream : streams)
            pieces_.emplace_back(static_cast<uint8_t>(stream.kind), stream.Bytes());
    }

    si_file* NextChunk(uint8_t& kind) override {
        if (next_ == pieces_.size()) return nullptr;
        const Piece& piece = pieces_[next_++];
        kind = piece.first;
        Common::MemoryFile* file = CreateMemoryFile();
        Write(*file, piece.second.data(), piece.second.size());
        file->Seek(0);
        return file;
    }

    size_t handed_out() const { return next_; }

private:
    std::vector<Piece> pieces_;
    size_t next_ = 0;
};

// `bytes` of one stream of `kind` cut before each offset of `cuts` (ascending), or into pieces
// of `size` bytes; a stream of no bytes stays one empty piece.
inline std::vector<MemoryRestoreSource::Piece> CutStream(uint8_t kind, const std::string& bytes,
                                                         const std::vector<size_t>& cuts) {
    std::vector<MemoryRestoreSource::Piece> pieces;
    size_t from = 0;
    for (size_t cut : cuts) {
        pieces.emplace_back(kind, bytes.substr(from, cut - from));
        from = cut;
    }
    pieces.emplace_back(kind, bytes.substr(from));
    return pieces;
}
inline std::vector<MemoryRestoreSource::Piece> CutStream(uint8_t kind, const std::string& bytes,
                                                         size_t size) {
    std::vector<size_t> cuts;
    for (size_t at = size; at < bytes.size(); at += size) cuts.push_back(at);
    return CutStream(kind, bytes, cuts);
}

// Every recorded stream cut into pieces of `size` bytes, or with `size` 0 one piece per chunk.
inline std::vector<MemoryRestoreSource::Piece> CutStreams(
    const std::vector<RecordedStream>& streams, size_t size) {
    std::vector<MemoryRestoreSource::Piece> pieces;
    for (const RecordedStream& stream : streams) {
        const auto kind = static_cast<uint8_t>(stream.kind);
        if (size == 0) {
            for (const std::string& chunk : stream.chunks) pieces.emplace_back(kind, chunk);
            if (stream.chunks.empty()) pieces.emplace_back(kind, "");
            continue;
        }
        for (auto& piece : CutStream(kind, stream.Bytes(), size))
            pieces.push_back(std::move(piece));
    }
    return pieces;
}

// Records progress and questions; cancels from the `cancel_at`-th IsCanceled call on (1 = the
// first; 0 = never) and answers Ask with `answer`.
class ScriptedCallback : public BackupCallback {
public:
    void Progress(uint64_t bytes) override { progress.push_back(bytes); }
    bool IsCanceled() override { return cancel_at != 0 && ++cancel_checks >= cancel_at; }
    int Ask(const Common::Error& error, const char16_t* path) override {
        asked_errors.push_back(error);
        asked_paths.emplace_back(path);
        return answer;
    }

    int answer = 2;
    int cancel_at = 0;
    int cancel_checks = 0;
    std::vector<uint64_t> progress;
    std::vector<Common::Error> asked_errors;
    std::vector<std::u16string> asked_paths;
};

// Little-endian fields.
inline std::string Le16(uint16_t value) {
    std::string field;
    Common::AppendLe16(field, value);
    return field;
}
inline std::string Le32(uint32_t value) {
    std::string field;
    Common::AppendLe32(field, value);
    return field;
}
inline std::string Le64(uint64_t value) {
    std::string field;
    Common::AppendLe64(field, value);
    return field;
}

// A Unix entry record; `size` 0 takes the header's 20 bytes plus the tail.
inline std::string UnixRecord(uint32_t kind, uint32_t uid, uint32_t gid, uint32_t mode,
                              const std::string& tail = "", uint32_t size = 0) {
    if (size == 0) size = static_cast<uint32_t>(20 + tail.size());
    return Le32(size) + Le32(kind) + Le32(uid) + Le32(gid) + Le32(mode) + tail;
}
inline std::string LinkTail(const std::u16string& target) {
    std::string tail = Le16(static_cast<uint16_t>(target.size()));
    for (char16_t unit : target) tail += Le16(unit);
    return tail + Le16(0);
}
inline std::string XattrRecord(const std::string& name, const std::string& value) {
    return Le16(static_cast<uint16_t>(name.size() + 1)) + Le64(value.size()) + name +
           std::string(1, '\0') + value;
}
// A Windows backup stream record with its data (for a sparse block, the offset comes first).
inline std::string WinntRecord(uint32_t id, const std::string& data, const std::string& name = "",
                               uint64_t size = UINT64_MAX) {
    if (size == UINT64_MAX) size = data.size();
    return Le32(id) + Le32(0) + Le64(size) + Le32(static_cast<uint32_t>(name.size())) + name + data;
}
inline std::string SparseBlock(uint64_t offset, const std::string& data) {
    return WinntRecord(9, Le64(offset) + data);
}

}  // namespace test_support

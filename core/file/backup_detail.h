// Pieces shared by the backup and restore sources: stream writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/common/error.h"
#include "core/file/backup.h"

inline constexpr char kBackupSource[] = "core/file/backup";
inline constexpr char kPosixBackupSource[] = "core/file/unix/posix_backup";

// Begins a stream of the sink. Null when it cannot be begun; `result` then holds the sink's
// error, taken out of it (a sink that gives no reason still fails the step).
std::unique_ptr<BackupStream> BeginBackupStream(BackupSink& sink, int kind, Common::Error& result);

// Writes one chunk; the stream's error, when it sets one, is the result.
Common::Error WriteBackupChunk(BackupStream& stream, raw_data* chunk);

// A whole stream of one chunk holding `size` bytes.
Common::Error WriteSingleChunkStream(BackupSink& sink, int kind, const void* bytes, size_t size);

// True when the callback asks to stop.
inline bool IsBackupCanceled(BackupCallback* callback) {
    return callback != nullptr && callback->IsCanceled();
}

// Processor::LibraryMutex: a recursive mutex for static storage that the library's exit step may
// still take. It is constant-initialised, so static initialisers of any file can use it, and
// never destroyed, so the shutdown registered with atexit cannot meet a destroyed mutex.
#pragma once

#include "core/common/unix/mutex.h"

namespace Processor {

class LibraryMutex {
public:
    constexpr LibraryMutex() noexcept : storage_() {}
    LibraryMutex(const LibraryMutex&) = delete;
    LibraryMutex& operator=(const LibraryMutex&) = delete;
    // Leaves the mutex as it is.
    ~LibraryMutex() {}

    void Lock() noexcept { storage_.mutex.Lock(); }
    void Unlock() noexcept { storage_.mutex.Unlock(); }

private:
    // A union does not destroy its member.
    union Storage {
        constexpr Storage() noexcept : mutex() {}
        ~Storage() {}
        Common::Mutex mutex;
    };
    Storage storage_;
};

}  // namespace Processor

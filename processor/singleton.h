// The library's memory entry points and its process-wide singletons. A singleton is made on
// first use and registered in a library-wide list, which holds a reference to it, so it lives
// on after its users have released it; the library's shutdown at process exit empties the list.
// Once the list is closed, a new singleton is not registered and lives only while referenced.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

#include "core/common/unix/scoped_lock.h"
#include "processor/library_mutex.h"
#include "processor/ref_object.h"

namespace Processor {

// Marks the library initialised (it is shut down at exit only then).
void InitAllocator() noexcept;
// Memory of the singletons, from the ordinary heap; Alloc initialises the library first.
void* Alloc(size_t size);
void Free(void* memory) noexcept;

// The registration node of a singleton: its links to the previous and next node of the list.
class SingletonBase {
public:
    SingletonBase(const SingletonBase&) = delete;
    SingletonBase& operator=(const SingletonBase&) = delete;

protected:
    // Puts `owner` at the front of the list, unless the list is closed.
    explicit SingletonBase(RefObject* owner) noexcept;
    // Takes the node out of the list.
    virtual ~SingletonBase();

private:
    friend void ShutdownSingletons() noexcept;

    void Unregister() noexcept;
    static SingletonBase* NodeOf(RefObject* owner) noexcept;

    RefObject* owner_;
    RefLink previous_;
    RefLink next_;
};

// The library shutdown: unregisters every singleton front to back, so that each without other
// users is destroyed, closes the list and marks the library uninitialised. Registered with
// atexit at start-up; runs only when the library was initialised.
void ShutdownSingletons() noexcept;

// The singleton of T, a RefObject with a default constructor.
template <typename T>
class Singleton final : public T, public SingletonBase {
public:
    // The singleton with a reference for the caller (who releases it), made when there is none.
    static T* Instance() {
        Common::ScopedLock<LibraryMutex> lock(mutex_);
        Singleton* instance = instance_.load(std::memory_order_relaxed);
        // A singleton whose count has reached zero is being destroyed by its last release and
        // is never taken up again: a new one replaces it.
        if (instance != nullptr && instance->TryAddRef()) return instance;
        void* memory = Alloc(sizeof(Singleton));
        try {
            instance = new (memory) Singleton();
        } catch (...) {
            Free(memory);
            throw;
        }
        instance_.store(instance, std::memory_order_release);
        return instance;
    }

private:
    Singleton() : T(), SingletonBase(this) {}
    ~Singleton() override = default;

    // Entered once: Instance never takes a reference from zero.
    void LastRelease() override {
        {
            Common::ScopedLock<LibraryMutex> lock(mutex_);
            Singleton* self = this;
            instance_.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
        }
        this->FreeGCData(false);
        this->~Singleton();
        Free(this);
    }

    static LibraryMutex mutex_;
    static std::atomic<Singleton*> instance_;
};

template <typename T>
LibraryMutex Singleton<T>::mutex_;
template <typename T>
std::atomic<Singleton<T>*> Singleton<T>::instance_{nullptr};

}  // namespace Processor

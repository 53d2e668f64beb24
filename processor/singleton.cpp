#include "processor/singleton.h"

#include <cstdint>
#include <cstdlib>

#include "logging/include/trace.h"

namespace Processor {

namespace {

// 0 while the library is not initialised.
std::atomic<int32_t> g_allocator_handle{0};

// The list of registered singletons. Never destroyed: the exit step and static destructors
// that run after it may still register and unregister singletons.
struct SingletonList {
    constexpr SingletonList() noexcept : storage() {}
    ~SingletonList() {}

    union Storage {
        constexpr Storage() noexcept : state() {}
        ~Storage() {}
        struct State {
            RefLink head;
            bool closed = false;
            LibraryMutex mutex;
        } state;
    } storage;
};

SingletonList g_list;

SingletonList::Storage::State& List() noexcept { return g_list.storage.state; }

// The trace threshold while the library shuts down.
constexpr int32_t kShutdownTraceThreshold = 6;

[[maybe_unused]] const bool kShutdownRegistered = std::atexit(ShutdownSingletons) == 0;

}  // namespace

void InitAllocator() noexcept {
    int32_t expected = 0;
    g_allocator_handle.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
}

void* Alloc(size_t size) {
    if (g_allocator_handle.load(std::memory_order_acquire) == 0) InitAllocator();
    return ::operator new(size);
}

void Free(void* memory) noexcept { ::operator delete(memory); }

SingletonBase* SingletonBase::NodeOf(RefObject* owner) noexcept {
    return dynamic_cast<SingletonBase*>(owner);
}

SingletonBase::SingletonBase(RefObject* owner) noexcept : owner_(owner) {
    auto& list = List();
    RefObject* first = nullptr;
    {
        Common::ScopedLock<LibraryMutex> lock(list.mutex);
        if (list.closed) return;
        first = list.head.Read();
        next_.Exchange(first);
        RefObject* head = list.head.Exchange(owner_);
        if (first != nullptr) {
            // The head's reference to the former first node moves to this node's next link.
            NodeOf(first)->previous_.Exchange(owner_);
            head->Release();
        }
    }
    if (first != nullptr) first->Release();
}

SingletonBase::~SingletonBase() { Unregister(); }

void SingletonBase::Unregister() noexcept {
    auto& list = List();
    RefObject* previous = nullptr;
    RefObject* next = nullptr;
    RefObject* replaced_head = nullptr;
    RefObject* dropped[2] = {nullptr, nullptr};
    {
        Common::ScopedLock<LibraryMutex> lock(list.mutex);
        previous = previous_.Exchange(nullptr);
        next = next_.Exchange(nullptr);
        if (previous != nullptr) dropped[0] = NodeOf(previous)->next_.Exchange(next);
        if (next != nullptr) dropped[1] = NodeOf(next)->previous_.Exchange(previous);
        if (previous == nullptr && !list.closed) {
            RefObject* head = list.head.Read();
            if (head == owner_) replaced_head = list.head.Exchange(next);
            if (head != nullptr) head->Release();
        }
    }
    // Released outside the list mutex: a last release destroys a singleton, which takes its
    // class mutex (the order of creation is class mutex, then list mutex).
    for (RefObject* object : {previous, next, replaced_head, dropped[0], dropped[1]})
        if (object != nullptr) object->Release();
}

void ShutdownSingletons() noexcept {
    if (g_allocator_handle.load(std::memory_order_acquire) == 0) return;
    Logging::SetTraceThreshold(kShutdownTraceThreshold);
    auto& list = List();
    for (;;) {
        RefObject* first = nullptr;
        {
            Common::ScopedLock<LibraryMutex> lock(list.mutex);
            first = list.head.Read();
        }
        if (first == nullptr) break;
        SingletonBase::NodeOf(first)->Unregister();
        first->Release();
    }
    {
        Common::ScopedLock<LibraryMutex> lock(list.mutex);
        list.closed = true;
    }
    g_allocator_handle.store(0, std::memory_order_release);
}

}  // namespace Processor

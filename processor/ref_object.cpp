/*
 * Implements counted lifetime and two kinds of link. A plain link owns a reference on its target;
 * a tracking link owns only a count in a RefProxy, reached through the target's cell, and asks it
 * whether the target is still there. When a target ends, FreeGCData marks the proxy dead under
 * g_proxy_mutex, the lock that link reads and exchanges also take, so a reader sees the target
 * either usable or gone.
 */
#include "processor/ref_object.h"

#include <new>

#include "core/common/safe_assert.h"
#include "core/common/unix/scoped_lock.h"
#include "processor/library_mutex.h"

namespace Processor {

// The record that tracking links of one object share: the cell of the object holds one count
// and every attached link one more; the object's end marks it dead.
class RefProxy {
public:
    int64_t GetRefCount() const noexcept { return count_; }
    void Attach() noexcept { ++count_; }
    void MarkDead() noexcept { dead_ = 1; }
    bool IsDead() const noexcept { return dead_ != 0; }
    // True when that was the last count.
    bool Detach() noexcept { return --count_ == 0; }

private:
    // Starts at 1 for the cell. With one tracking link attached it is 2; the target's end takes it
    // to 1, and clearing the link takes it to 0, which frees the proxy.
    int64_t count_ = 1;
    int64_t dead_ = 0;
};

namespace {

constexpr char kSourceFile[] = "processor/ref_object";

// Guards the proxies and the values of every link.
LibraryMutex g_proxy_mutex;
// Guards the creation of link cells.
LibraryMutex g_cell_mutex;

// Under the proxy mutex.
void ReleaseProxy(RefProxy* proxy) noexcept {
    if (proxy->GetRefCount() <= 0) {
        Common::SafeAssert("RefCount > 0", kSourceFile, 118);
        return;
    }
    if (proxy->Detach()) delete proxy;
}

}  // namespace

RefObject::~RefObject() { FreeGCData(true); }

void RefObject::LastRelease() {
    if (FreeGCData(false)) delete this;
}

// A failed exchange reloads count, so the loop ends either with a reference taken or on seeing
// zero. A plain AddRef here could revive an object whose last release is already running.
bool RefObject::TryAddRef() noexcept {
    int64_t count = refs_.load(std::memory_order_relaxed);
    while (count > 0) {
        if (refs_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel,
                                        std::memory_order_relaxed))
            return true;
    }
    return false;
}

RefCell* RefObject::GetCell() noexcept {
    RefCell* cell = gc_data_.load(std::memory_order_acquire);
    if (cell != nullptr) return cell;
    Common::ScopedLock<LibraryMutex> lock(g_cell_mutex);
    // Checked again under the mutex, because another thread may have stored a cell between the
    // first load and the lock.
    cell = gc_data_.load(std::memory_order_acquire);
    if (cell == nullptr) {
        cell = new (std::nothrow) RefCell;
        gc_data_.store(cell, std::memory_order_release);
    }
    return cell;
}

bool RefObject::FreeGCData(bool deleteCell) noexcept {
    RefCell* cell = gc_data_.load(std::memory_order_acquire);
    if (cell == nullptr) return true;
    // Exchanging in null gives up the cell's count just once: LastRelease calls this first, and
    // the later call from the destructor finds no proxy and only deletes the cell.
    if (RefProxy* proxy = cell->proxy.exchange(nullptr, std::memory_order_acq_rel)) {
        Common::ScopedLock<LibraryMutex> lock(g_proxy_mutex);
        proxy->MarkDead();
        ReleaseProxy(proxy);
    }
    if (deleteCell) {
        gc_data_.store(nullptr, std::memory_order_release);
        delete cell;
    }
    return true;
}

RefLink::~RefLink() { Clear(); }

RefObject* RefLink::Exchange(RefObject* value) noexcept {
    RefCell* cell = value != nullptr ? value->GetCell() : nullptr;
    if (kind_ == kPlain) {
        // The reference is added before the old value is handed back, so storing the same object
        // again cannot drop its count to zero.
        if (value != nullptr) value->AddRef();
        Common::ScopedLock<LibraryMutex> lock(g_proxy_mutex);
        RefObject* previous = value_;
        value_ = value;
        return previous;
    }
    Common::ScopedLock<LibraryMutex> lock(g_proxy_mutex);
    if (proxy_ != nullptr) ReleaseProxy(proxy_);
    proxy_ = nullptr;
    value_ = value;
    if (cell != nullptr) {
        RefProxy* proxy = cell->proxy.load(std::memory_order_acquire);
        if (proxy == nullptr) {
            proxy = new (std::nothrow) RefProxy;
            cell->proxy.store(proxy, std::memory_order_release);
        } else if (proxy->GetRefCount() <= 0) {
            Common::SafeAssert("proxy->GetRefCount() > 0", kSourceFile, 164);
            proxy = nullptr;
        }
        if (proxy != nullptr) proxy->Attach();
        proxy_ = proxy;
    }
    return nullptr;
}

void RefLink::Clear() noexcept {
    if (RefObject* previous = Exchange(nullptr)) previous->Release();
}

RefObject* RefLink::Read() const noexcept {
    Common::ScopedLock<LibraryMutex> lock(g_proxy_mutex);
    if (value_ == nullptr) return nullptr;
    if (kind_ == kPlain) {
        value_->AddRef();
        return value_;
    }
    if (proxy_ == nullptr || proxy_->IsDead()) return nullptr;
    // The object's memory is still valid here: its end must take this mutex to mark the proxy dead
    // before deletion. Its count may already be zero, though, and then the read gives null.
    return value_->TryAddRef() ? value_ : nullptr;
}

}  // namespace Processor

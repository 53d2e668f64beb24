// Processor::RefObject: the base of the library's reference-counted objects, and the links
// between such objects. The creator holds the first reference; the release that takes the count
// to zero ends the object.
#pragma once

#include <atomic>
#include <cstdint>

namespace Processor {

class RefProxy;

// The link cell of an object: created the first time the object becomes the value of a link,
// it points to the proxy that tracking links share, or to nothing.
struct RefCell {
    std::atomic<RefProxy*> proxy{nullptr};
};

class RefObject {
public:
    RefObject() noexcept : refs_(1), gc_data_(nullptr) {}
    RefObject(const RefObject&) = delete;
    RefObject& operator=(const RefObject&) = delete;

    void AddRef() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release() noexcept {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) LastRelease();
    }
    int64_t GetRefCount() const noexcept { return refs_.load(std::memory_order_acquire); }

    // Marks the proxy of the link cell dead and lets it go, so that tracking links read nothing
    // from now on; with `deleteCell` the cell itself is freed. Always true.
    bool FreeGCData(bool deleteCell) noexcept;
    // The link cell, made on the first call (null when memory ran out).
    RefCell* GetCell() noexcept;
    bool HasCell() const noexcept { return gc_data_.load(std::memory_order_acquire) != nullptr; }

protected:
    virtual ~RefObject();
    // Called once, by the release that took the count to zero: FreeGCData(false), then delete.
    virtual void LastRelease();
    // A reference unless the count has already reached zero (the object is being destroyed).
    bool TryAddRef() noexcept;

private:
    friend class RefLink;

    std::atomic<int64_t> refs_;
    std::atomic<RefCell*> gc_data_;  // the link cell (_GCData)
};

// A link from an owner to a target object. A plain link holds a reference on its value: the
// storer adds it and the one given back when the value is replaced or cleared is the previous
// value's. A tracking link holds no reference: it counts in the value's proxy, and reads give
// nothing once the value is destroyed.
class RefLink {
public:
    enum Kind : int32_t { kPlain = 5, kTracking = 7 };

    constexpr explicit RefLink(Kind kind = kPlain) noexcept : kind_(kind) {}
    RefLink(const RefLink&) = delete;
    RefLink& operator=(const RefLink&) = delete;
    ~RefLink();

    Kind GetKind() const noexcept { return kind_; }
    // Makes `value` (null allowed) the link's value. A plain link adds a reference to it and hands
    // back the previous value with the link's reference, for the caller to release; a tracking
    // link hands back null.
    RefObject* Exchange(RefObject* value) noexcept;
    // Clears the link; a plain link's previous value is released here.
    void Clear() noexcept;
    // The value with a reference for the reader, or null (for a tracking link also once the
    // value is gone).
    RefObject* Read() const noexcept;

private:
    const Kind kind_;
    RefProxy* proxy_ = nullptr;  // tracking links only
    RefObject* value_ = nullptr;
};

// Owns one reference and gives it back when it goes.
template <typename T>
class RefPtr {
public:
    // Takes over the reference that `object` came with.
    explicit RefPtr(T* object) noexcept : object_(object) {}
    RefPtr(const RefPtr&) = delete;
    RefPtr& operator=(const RefPtr&) = delete;
    ~RefPtr() {
        if (object_ != nullptr) object_->Release();
    }

    T* Get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }

private:
    T* object_;
};

}  // namespace Processor

// The allocator of the held-region table's nodes. A lock adds a node and its unlock removes it
// again, so each thread keeps a few freed nodes for its next lock instead of going to the heap
// every time; they go back to the heap when the thread ends.
#pragma once

#include <cstddef>
#include <memory>

namespace LinuxEx {

namespace detail {

// One thread's kept nodes of one type: plain data, still usable while the thread's other
// objects are being destroyed.
struct SpareNodes {
    static constexpr size_t kKept = 8;
    void* nodes[kKept];
    size_t count;
    bool releaseArranged;  // the kept nodes will be freed when the thread ends
    bool released;         // that has happened: nothing is kept any more
};

}  // namespace detail

template <typename T>
class RegionNodeAllocator {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;

    RegionNodeAllocator() noexcept = default;
    template <typename U>
    RegionNodeAllocator(const RegionNodeAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        detail::SpareNodes& spare = Spare();
        if (n == 1 && spare.count != 0) return static_cast<T*>(spare.nodes[--spare.count]);
        return std::allocator<T>().allocate(n);
    }

    void deallocate(T* node, size_t n) noexcept {
        detail::SpareNodes& spare = Spare();
        if (n == 1 && !spare.released && spare.count < detail::SpareNodes::kKept) {
            if (!spare.releaseArranged) ArrangeRelease(spare);
            spare.nodes[spare.count++] = node;
            return;
        }
        std::allocator<T>().deallocate(node, n);
    }

    friend bool operator==(const RegionNodeAllocator&, const RegionNodeAllocator&) noexcept {
        return true;
    }
    friend bool operator!=(const RegionNodeAllocator&, const RegionNodeAllocator&) noexcept {
        return false;
    }

private:
    static detail::SpareNodes& Spare() noexcept {
        static thread_local detail::SpareNodes spare{};
        return spare;
    }

    static void ArrangeRelease(detail::SpareNodes& spare) noexcept {
        struct Release {
            ~Release() {
                detail::SpareNodes& kept = Spare();
                for (size_t i = 0; i < kept.count; ++i)
                    std::allocator<T>().deallocate(static_cast<T*>(kept.nodes[i]), 1);
                kept.count = 0;
                kept.released = true;
            }
        };
        static thread_local Release release;
        static_cast<void>(release);
        spare.releaseArranged = true;
    }
};

}  // namespace LinuxEx

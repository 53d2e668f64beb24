// The held regions of one file, as the byte-range lock layer keeps them: ordered by start,
// length and owner, in a balanced tree whose every node also knows the largest end of the
// regions below it. A region that starts long before a range can still overlap it, so an
// ordered map alone must walk every region that starts before the range; with the largest
// ends the walk leaves out each subtree that ends before the range, and finding what overlaps
// costs the depth of the tree plus what is found, however many regions are held.
#pragma once

#include <cstdint>
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <functional>
#include <new>
#include <type_traits>

#include "core/common/safe_assert.h"
#include "core/linex/lock_type.h"
#include "core/linex/region_node_allocator.h"

namespace LinuxEx {

struct FileRegion {
    // ownerFd -1 stands for no owner in search keys. Inline: every lock and unlock makes some.
    FileRegion(int64_t start, int64_t len, int ownerFd = -1)
        : Start(start), Len(len), OwnerFd(ownerFd) {
        COMMON_SAFE_ASSERT(start >= 0, "core/linex/filelock", 101);
        COMMON_SAFE_ASSERT(len >= 0, "core/linex/filelock", 102);
        COMMON_SAFE_ASSERT(ownerFd >= -1, "core/linex/filelock", 103);
    }

    // Start + Len never overflows: the lock layer refuses a length past the largest offset.
    int64_t End() const { return Start + Len; }
    bool Overlaps(const FileRegion& other) const {
        return Start < other.End() && other.Start < End();
    }
    // By start, then length, then owner; inline, as the tree compares often.
    bool operator<(const FileRegion& other) const {
        if (Start != other.Start) return Start < other.Start;
        if (Len != other.Len) return Len < other.Len;
        return OwnerFd < other.OwnerFd;
    }

    int64_t Start;
    int64_t Len;
    int OwnerFd;
};

struct RegionState {
    LockType Type = LOCK_NONE;
    int LockCount = 0;  // how often the owner took exactly this (shared) region
};

// Keeps each node's metadata at the largest end of its subtree (libstdc++'s policy-based tree
// calls it on every node whose subtree changes).
template <typename NodeConstIterator, typename NodeIterator, typename Compare, typename Allocator>
struct LargestEndUpdate {
    using metadata_type = int64_t;

    void operator()(NodeIterator node, NodeConstIterator end) const {
        int64_t largest = (*node)->first.End();
        for (const NodeIterator child : {node.get_l_child(), node.get_r_child()})
            if (child != end && child.get_metadata() > largest) largest = child.get_metadata();
        const_cast<int64_t&>(node.get_metadata()) = largest;
    }

    virtual NodeConstIterator node_begin() const = 0;
    virtual NodeConstIterator node_end() const = 0;
    virtual ~LargestEndUpdate() = default;
};

using RegionMap =
    __gnu_pbds::tree<FileRegion, RegionState, std::less<FileRegion>, __gnu_pbds::rb_tree_tag,
                     LargestEndUpdate, RegionNodeAllocator<char>>;

// The nodes whose left side is being walked, in storage that is filled only as deep as the walk
// goes. A red-black tree is at most twice as deep as the logarithm of its size, and fewer than
// 2^58 regions fit in memory.
class RegionPath {
public:
    using Node = RegionMap::node_const_iterator;

    void Push(const Node& node) { new (&slots_[depth_++]) Node(node); }
    Node Pop() { return *std::launder(reinterpret_cast<Node*>(&slots_[--depth_])); }
    bool Empty() const { return depth_ == 0; }

private:
    struct alignas(Node) Slot {
        unsigned char bytes[sizeof(Node)];
    };
    static_assert(std::is_trivially_destructible_v<Node>, "slots are never destroyed");

    Slot slots_[128];
    size_t depth_ = 0;
};

// Calls visit(region, state) for every region that overlaps [start, start + length), in key
// order, until it returns false: an in-order walk that leaves out each subtree whose regions
// all end by `start` and stops at the first region that starts at or after the range's end.
template <typename Visit>
void FindOverlapRange(const RegionMap& regions, int64_t start, int64_t length, Visit visit) {
    const int64_t end = start + length;
    RegionPath path;
    RegionMap::node_const_iterator node = regions.node_begin();
    for (;;) {
        for (; node != regions.node_end() && node.get_metadata() > start; node = node.get_l_child())
            path.Push(node);
        if (path.Empty()) return;
        node = path.Pop();
        const auto& entry = **node;
        if (entry.first.Start >= end) return;
        if (entry.first.End() > start && !visit(entry.first, entry.second)) return;
        node = node.get_r_child();
    }
}

}  // namespace LinuxEx

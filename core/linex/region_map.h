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

#include "core/linex/lock_type.h"

namespace LinuxEx {

struct FileRegion {
    // ownerFd -1 stands for no owner in search keys.
    FileRegion(int64_t start, int64_t len, int ownerFd = -1);

    // Start + Len never overflows: the lock layer refuses a length past the largest offset.
    int64_t End() const { return Start + Len; }
    bool Overlaps(const FileRegion& other) const {
        return Start < other.End() && other.Start < End();
    }
    bool operator<(const FileRegion& other) const;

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

using RegionMap = __gnu_pbds::tree<FileRegion, RegionState, std::less<FileRegion>,
                                   __gnu_pbds::rb_tree_tag, LargestEndUpdate>;

namespace detail {

template <typename Visit>
bool VisitOverlaps(const RegionMap& regions, RegionMap::node_const_iterator node, int64_t start,
                   int64_t end, Visit& visit) {
    if (node == regions.node_end() || node.get_metadata() <= start) return true;
    if (!VisitOverlaps(regions, node.get_l_child(), start, end, visit)) return false;
    const auto& entry = **node;
    // This region and everything to its right start at or after the range's end.
    if (entry.first.Start >= end) return false;
    if (entry.first.End() > start && !visit(entry.first, entry.second)) return false;
    return VisitOverlaps(regions, node.get_r_child(), start, end, visit);
}

}  // namespace detail

// Calls visit(region, state) for every region that overlaps [start, start + length), in key
// order, until it returns false.
template <typename Visit>
void FindOverlapRange(const RegionMap& regions, int64_t start, int64_t length, Visit visit) {
    detail::VisitOverlaps(regions, regions.node_begin(), start, start + length, visit);
}

}  // namespace LinuxEx

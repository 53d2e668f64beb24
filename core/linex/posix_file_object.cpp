#include "core/linex/posix_file_object.h"

#include <vector>

#include "core/common/safe_assert.h"
#include "core/linex/filelock_trace.h"

namespace LinuxEx {

namespace {

constexpr char kSourceFile[] = "core/linex/filelock";

struct Piece {
    int64_t begin;
    int64_t end;
};

}  // namespace

// Releases only the parts of [start, start + len) that no other held region covers. The
// overlapping regions come in ascending start order, so a part left behind a region is final.
void PosixFileObject::DoUnlockRegion(int owner, int64_t start, int64_t len) {
    TraceCalled("DoUnlockRegion", owner);
    const FileRegion self(start, len, owner);
    std::vector<Piece> pieces;
    Piece p{start, start + len};
    for (const auto& i : FindOverlapRange(start, len)) {
        if (p.begin >= p.end) break;
        if (!(i->first < self) && !(self < i->first)) continue;
        COMMON_SAFE_ASSERT(i->first.Overlaps(FileRegion(start, len)), kSourceFile, 600);
        COMMON_SAFE_ASSERT(i->second.Type == LOCK_SHARED, kSourceFile, 601);
        COMMON_SAFE_ASSERT(i->second.LockCount >= 1, kSourceFile, 602);
        const int64_t c = i->first.Start;
        const int64_t covered_end = c + i->first.Len;
        if (covered_end <= p.begin || c >= p.end) continue;
        if (p.begin < c) {
            if (covered_end < p.end) {
                pieces.push_back({p.begin, c});
                p = {covered_end, p.end};
            } else {
                p = {p.begin, c};
            }
        } else {
            p = covered_end < p.end ? Piece{covered_end, p.end} : Piece{p.end, p.end};
        }
    }
    if (p.begin < p.end) pieces.push_back(p);
    for (const Piece& piece : pieces) {
        const int res = SysLockOp(owner, piece.begin, piece.end - piece.begin, LOCK_NONE, false);
        COMMON_SAFE_ASSERT(res == 0, kSourceFile, 640);
    }
}

}  // namespace LinuxEx

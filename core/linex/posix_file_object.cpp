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
void PosixFileObject::DoUnlockRegion(int owner, int64_t start, int64_t len, LockType type) {
    TraceCalled("DoUnlockRegion", owner);
    auto unlock = [&](const Piece& piece) {
        const int res = SysLockOp(owner, piece.begin, piece.end - piece.begin, LOCK_NONE, false);
        COMMON_SAFE_ASSERT(res == 0, kSourceFile, 640);
    };
    // No region overlaps an exclusive one: it was taken only where none did, and every request
    // that overlaps it is refused while it is held.
    if (type == LOCK_EXCLUSIVE) {
        unlock({start, start + len});
        return;
    }
    const FileRegion self(start, len, owner);
    std::vector<Piece> pieces;
    Piece p{start, start + len};
    FindOverlapRange(Regions, start, len, [&](const FileRegion& region, const RegionState& state) {
        if (p.begin >= p.end) return false;
        if (!(region < self) && !(self < region)) return true;
        COMMON_SAFE_ASSERT(region.Overlaps(FileRegion(start, len)), kSourceFile, 600);
        COMMON_SAFE_ASSERT(state.Type == LOCK_SHARED, kSourceFile, 601);
        COMMON_SAFE_ASSERT(state.LockCount >= 1, kSourceFile, 602);
        const int64_t c = region.Start;
        const int64_t covered_end = region.End();
        if (covered_end <= p.begin || c >= p.end) return true;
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
        return true;
    });
    // The pieces left behind a region come first; the rest of the range is the last piece.
    for (const Piece& piece : pieces) unlock(piece);
    if (p.begin < p.end) unlock(p);
}

}  // namespace LinuxEx

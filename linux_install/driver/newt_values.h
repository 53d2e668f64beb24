// newt's flag, anchor, grid and key values that the text UI toolkit uses (newt's own header is not
// included: newt is bound at run time).
#pragma once

namespace Newt {

constexpr int kFlagScroll = 1 << 2;
constexpr int kFlagWrap = 1 << 6;
constexpr int kAnchorLeft = 1 << 0;
constexpr int kAnchorRight = 1 << 1;
constexpr int kGridFlagGrowX = 1 << 0;
constexpr int kGridFlagGrowY = 1 << 1;
constexpr int kKeyF1 = 0x8000 + 101;

}  // namespace Newt

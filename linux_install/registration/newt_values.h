// newt's flag and anchor values and the label width of the registration's screens (newt's own
// header is never included: the driver binds newt at run time).
#pragma once

namespace Registration {

constexpr int kNewtFlagScroll = 1 << 2;
constexpr int kNewtFlagPassword = 1 << 11;
constexpr int kNewtFdRead = 1 << 0;
constexpr int kNewtAnchorLeft = 1 << 0;
constexpr int kNewtAnchorRight = 1 << 1;
constexpr int kNewtGridFlagGrowX = 1 << 0;
// The columns of a label, and of an entry, on the registration's screens.
constexpr int kLabelColumns = 30;

}  // namespace Registration

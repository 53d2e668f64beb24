// Catalog numbers of the labels that the text UI toolkit shows.
#pragma once

#include <cstdint>

namespace TextUiLabel {

// ConsoleMessage turns these numbers into texts, so each must match its catalog entry. The numbers
// of kCancel, kNext and kOk also stand in uninstall_run.cpp as kMsgCancel, kMsgNext and kMsgOk; a
// renumbering has to reach both places.
constexpr uint32_t kCancel = 229;
constexpr uint32_t kExit = 244;
constexpr uint32_t kNext = 252;
constexpr uint32_t kOk = 256;
constexpr uint32_t kClose = 340;
constexpr uint32_t kError = 2937;
constexpr uint32_t kMessage = 2943;
constexpr uint32_t kProgressStatus = 3619;
constexpr uint32_t kDoNotDelete = 4257;
constexpr uint32_t kDelete = 4258;
constexpr uint32_t kName = 4400;
constexpr uint32_t kSize = 4401;
constexpr uint32_t kSummary = 4402;
constexpr uint32_t kPackageProgress = 4403;
constexpr uint32_t kOverallProgress = 4404;
constexpr uint32_t kDependencyConflict = 4405;
constexpr uint32_t kDependencyConflictText = 4406;
constexpr uint32_t kContinueQuestion = 4407;
constexpr uint32_t kYes = 4408;
constexpr uint32_t kNo = 4409;

}  // namespace TextUiLabel

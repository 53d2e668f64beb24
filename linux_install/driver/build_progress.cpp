#include "linux_install/driver/build_progress.h"

#include <algorithm>
#include <limits>

namespace {

constexpr uint64_t kReferenceBuildMs = 150000;
constexpr uint64_t kFullPercent = 100;

// The text that ends each phase (it begins the next one) and when the phase ends in the
// reference build. The first phase begins with "make mrproper", at the start.
struct PhaseEnd {
    const char* marker;
    uint64_t reference_ms;
};
constexpr PhaseEnd kPhaseEnds[BuildProgress::kPhaseCount] = {
    {"make oldconfig", 4046},         {"make dep", 26035},         {"cleaning build area", 128488},
    {"cleaning kernel tree", 143665}, {"Build Completed", 149777},
};

}  // namespace

unsigned BuildProgress::Update(const std::string& output, uint64_t elapsed_ms) {
    while (phase_ < kPhaseCount && output.find(kPhaseEnds[phase_].marker) != std::string::npos) {
        // Within the first millisecond there is no speed to measure.
        if (elapsed_ms != 0) scale_ = kPhaseEnds[phase_].reference_ms * 100 / elapsed_ms;
        ++phase_;
    }
    // A build far slower than the reference one has the scale 0.
    uint64_t percent = 0;
    if (scale_ != 0) {
        percent = elapsed_ms > std::numeric_limits<uint64_t>::max() / scale_
                      ? kFullPercent
                      : std::min(elapsed_ms * scale_ / kReferenceBuildMs, kFullPercent);
    }
    shown_ = std::max(shown_, static_cast<unsigned>(percent));
    return shown_;
}

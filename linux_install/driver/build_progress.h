// The progress estimate of a dkms build of the snapshot module. The build prints a known text
// when each of its phases ends; the time that phase ends at in a reference build of 150 s
// calibrates the speed of this build at that moment, so that the estimate keeps moving between
// the texts.
#pragma once

#include <cstdint>
#include <string>

class BuildProgress {
public:
    // Phases whose end texts the build has printed.
    static constexpr unsigned kPhaseCount = 5;

    // Takes the build's whole output so far and the milliseconds since it started; the percent
    // to show: at most 100 and never below an earlier answer.
    unsigned Update(const std::string& output, uint64_t elapsed_ms);

    unsigned phase() const { return phase_; }
    uint64_t scale() const { return scale_; }

private:
    unsigned phase_ = 0;
    // Percent of the reference build's speed at which this build runs.
    uint64_t scale_ = 200;
    unsigned shown_ = 0;
};

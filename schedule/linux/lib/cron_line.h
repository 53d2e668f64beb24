// The fields of the scheduler's crontab lines.
#pragma once

#include <cstdint>
#include <string>

// Appends the values from `first` to `last` whose bit (value - first) is clear in the
// exclusion mask, ascending and joined by ","; "*" when none is; then a blank.
void MakeCronListField(uint32_t mask, uint32_t first, uint32_t last, std::string& output);

// The result codes of the scheduler's operations, which answer numbers and never throw.
#pragma once

#include <cstdint>

constexpr uint32_t kSchedulerOk = 0;
// A program or file could not be used.
constexpr uint32_t kSchedulerNotFound = 2;
constexpr uint32_t kSchedulerAccessDenied = 5;
constexpr uint32_t kSchedulerInvalidParameter = 87;
// A command failed.
constexpr uint32_t kSchedulerCommandFailed = 127;
// A substitution reference that names nothing, is not closed or nests too deep.
constexpr uint32_t kSchedulerBadSubstitute = 15003;

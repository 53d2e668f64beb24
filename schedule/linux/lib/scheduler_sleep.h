// The scheduler's one way of waiting a number of seconds, so that tests can stand in for it.
#pragma once

#include <cstdint>

// Sleeps `seconds` seconds, also when signals interrupt the sleep.
void SchedulerSleep(uint32_t seconds);

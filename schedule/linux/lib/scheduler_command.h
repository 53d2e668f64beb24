// Every shell command line that the scheduler starts passes here first, for the test seam that
// watches them.
#pragma once

#include <string>

void ObserveSchedulerCommand(const std::string& command);

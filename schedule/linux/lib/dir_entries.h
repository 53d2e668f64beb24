// The names in a folder of the scheduler.
#pragma once

#include <string>
#include <vector>

// Every entry's name but "." and "..", in the folder's order: false when the folder cannot be
// read.
bool ListEntryNames(const std::string& dir, std::vector<std::string>& names);

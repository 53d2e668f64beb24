// What the packages queried through yum read of yum's output in the C locale: the provider that
// "whatprovides" names first, and one block of "info".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "processor/string.h"

// The first entry of "whatprovides" (a line that is not empty, not indented, no mirror noise,
// with a ':' past its first character): its text up to the first blank, tab or ':'. Empty when
// there is none.
std::string FindYumProvider(const std::vector<std::string>& lines);

// One block of "info".
struct YumInfoBlock {
    bool named = false;  // a "Name" line was read; `name` is the last one's value
    std::string name;
    bool sized = false;  // a "Size" line was read; `size` is the last one's, in bytes
    uint64_t size = 0;
    // The texts of the fields (PackageField 0 to 4) the block gave: a field's value and its
    // continuation lines, and the values of later packages of the block, joined by single
    // blanks. The name field holds the last "Name" line's value alone.
    std::map<int32_t, Processor::String> fields;
};

// Reads the lines behind the first "Installed Packages" or "Available Packages" line up to and
// including the next such line. False when there is no such line or nothing follows it.
bool ReadYumInfoBlock(const std::vector<std::string>& lines, YumInfoBlock& block);

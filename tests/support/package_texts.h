// Package texts as UTF-8, for the tests of the installation engine's packages.
#pragma once

#include <string>
#include <vector>

#include "processor/string.h"

class PackageList;

namespace test_support {

std::string Utf8Of(const Processor::String& text);

// The names of the list's packages, in order.
std::vector<std::string> PackageNames(const PackageList& list);

}  // namespace test_support

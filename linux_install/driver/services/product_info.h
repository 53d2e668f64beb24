// The text of a product record as an installed uninstaller prints it for "--product-info"
// (ProductInfoToString, in engine_services.h, writes it).
#pragma once

#include <string>

#include "linux_install/driver/engine_services.h"

// Reads "<kind name> <major>.<minor>.<build>" (the numbers as "%i" reads them, so "010" is
// octal); QB_UNKNOWN 0.0.0 unless all four fields are there. A word that is not one of the five
// kind names is QB_UNKNOWN with the version as read.
ProductInfo ParseProductInfo(const std::string& text);

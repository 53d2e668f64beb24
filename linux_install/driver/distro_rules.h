// The distribution the installer runs on, detected by the rules of "def_config" (the reader and
// the flag values are in services/distro_config.h; DistroFlags and GetDistroName, which the
// engine asks too, in engine_services.h).
#pragma once

#include "linux_install/driver/services/distro_config.h"

// Reads "def_config" into the process-wide table: a copy extracted into the installer's
// temporary directory (ExtractDataFile), read and deleted. A copy that cannot be opened leaves
// the table as it was; the errors of the extraction propagate.
void DistroTable();

// The rule of the running distribution, or null. The table is read on the first call (a failed
// read is logged as "failed to get linux version: %s" and tried again by the next call); the
// first rule in table order whose file holds its text in one of its first two lines is the
// distribution, found once and kept. While none matches, every call searches again and logs
// "Unknown system detected".
const DistroRule* DetectDistro();

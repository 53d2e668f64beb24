// The format readers of binary XML ("BXML"), versions 1 and 2.
#pragma once

#include "core/xml/xml_reader_interface.h"

class si_file;

namespace Common {

// Reads a binary document whose signature has been consumed: the version bytes, then one
// element, reported through `callbacks`. True when the input's sticky error stays clear;
// false at once for an unknown version. Damaged input sets the sticky error (0x4000D).
bool ReadBinaryXml(xml_reader_interface& callbacks, si_file& input);

}  // namespace Common

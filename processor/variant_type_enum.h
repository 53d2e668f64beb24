// The name table "Type": the names of the variant tags, as conversion errors show them.
#pragma once

#include "processor/string_enum.h"

namespace Processor {

const StringEnum& GetVariantTypeEnum();

}  // namespace Processor

/*
 * Builds the tag name table on the first call. No entry states a number, so their order must match
 * Variant::Tag, 0 to 13.
 */
#include "processor/variant_type_enum.h"

namespace Processor {

const StringEnum& GetVariantTypeEnum() {
    static const StringEnum table(
        "Type", {"TDate", "TDouble", "TLong", "TULong", "TString", "TLong64", "TULong64",
                 "TInterface", "TBinary", "TIdentifier", "TBool", "TVariant", "TError", "TEmpty"});
    return table;
}

}  // namespace Processor

/*
 * Finds a unit's kind index by letting its visit overwrite a preset kNoValueType, which remains if
 * nothing is visited.
 */
#include "enterprise/common/por/value_type.h"

#include "enterprise/common/por/visitors.h"

namespace Por::Util {

uint32_t GetValueTypeIndex(const View::Unit& unit) {
    uint32_t index = View::kNoValueType;
    GetValueTypeIndexVisitor handler(index);
    View::Detail::UnitVisitorAdaptor<GetValueTypeIndexVisitor> adaptor(&handler);
    unit.Accept(adaptor);
    return index;
}

}  // namespace Por::Util

// The kind index of a unit.
#pragma once

#include <cstdint>

#include "enterprise/common/por/view.h"

namespace Por::Util {

// The handler that stores the visited kind's index.
class GetValueTypeIndexVisitor {
public:
    explicit GetValueTypeIndexVisitor(uint32_t& index) noexcept : index_(index) {}

    template <class V>
    void Handle(const V&) noexcept {
        index_ = View::kValueTypeIndex<V>;
    }

private:
    uint32_t& index_;
};

// 0 to 16, or View::kNoValueType (17) when the unit's Accept visits nothing.
uint32_t GetValueTypeIndex(const View::Unit& unit);

}  // namespace Por::Util

// The traits interfaces that change a collection of traits.
#pragma once

#include <cstdint>
#include <memory>

#include "enterprise/common/por/view.h"

namespace Por::Modification {

class Traits : public View::Traits {
public:
    // Takes the trait; `trait` is null afterwards.
    virtual void Add(std::unique_ptr<View::Trait>& trait) = 0;
};

}  // namespace Por::Modification

namespace Por::Construction {

class Traits : public Modification::Traits {
public:
    // Removes every trait called `name` and returns how many there were.
    virtual uint32_t Remove(const Name& name) = 0;
};

}  // namespace Por::Construction

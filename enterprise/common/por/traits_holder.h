// Por::TraitsHolder: the library's collection of traits, kept in order, at most one trait of
// each name and value.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "enterprise/common/por/traits.h"

namespace Por {

// Traits are ordered by name (strcmp), and within a name by value: a comes before b when
// UnitLess(a's value, b's value). Two traits of one name of which neither comes before the
// other are equivalent, and only the first one added is kept.
//
// The order of values is no strict weak order (a NaN, values whose own traits or properties
// rank in a cycle), so the holder never runs a sorted-range algorithm over it: the run of one
// name is found by binary search on the names alone, and within that run a linear scan looks for
// an equivalent trait and for the insertion point (before the first trait that the new one comes
// before, else at the run's end). Where the values of a name are ordered consistently this keeps
// the run sorted; where they are not, the same additions still give the same holder.
class TraitsHolder : public Construction::Traits {
public:
    TraitsHolder() noexcept = default;
    ~TraitsHolder() override;

    void ForEach(ItemProcessor<const View::Trait>& processor) const override;
    void ForEach(const Name& name, ItemProcessor<const View::Trait>& processor) const override;
    // Takes the trait (`trait` is null afterwards) and keeps it unless an equivalent trait is held,
    // in which case it is destroyed at once. A null trait throws Por::ModuleError 0xfa000b.
    void Add(std::unique_ptr<View::Trait>& trait) override;
    uint32_t Remove(const Name& name) override;

private:
    using TraitList = std::vector<std::unique_ptr<View::Trait>>;

    // Made by the first Add.
    std::unique_ptr<TraitList> traits_;
};

// The library's one global holder, empty unless a caller adds to it; destroyed at exit.
extern TraitsHolder g_traits_holder;

}  // namespace Por

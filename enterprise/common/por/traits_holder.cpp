/*
 * Keeps traits in one vector sorted by name, and within a name by value as far as the values can
 * be ordered. Listing by name, adding and removing all start from the same binary search for the
 * run of one name; adding then scans that run for an equivalent trait and an insertion point. The
 * vector exists only after the first Add, so the other methods treat its absence as an empty
 * collection.
 */
#include "enterprise/common/por/traits_holder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "enterprise/common/por/module_error.h"
#include "enterprise/common/por/unit_compare.h"

namespace Por {

namespace {

constexpr char kSourceFile[] = "enterprise/common/por/traits_holder";

using TraitPtr = std::unique_ptr<View::Trait>;

bool NameBefore(const TraitPtr& trait, const Name& name) {
    return std::strcmp(trait->GetName().GetText(), name.GetText()) < 0;
}

bool NameAfter(const Name& name, const TraitPtr& trait) {
    return std::strcmp(name.GetText(), trait->GetName().GetText()) < 0;
}

// The traits called `name`, by binary search on the names.
template <class List>
auto RunOf(List& traits, const Name& name) {
    const auto first = std::lower_bound(traits.begin(), traits.end(), name, NameBefore);
    return std::make_pair(first, std::upper_bound(first, traits.end(), name, NameAfter));
}

}  // namespace

TraitsHolder::~TraitsHolder() = default;

void TraitsHolder::ForEach(ItemProcessor<const View::Trait>& processor) const {
    if (!traits_) return;
    // A true answer from the processor ends the listing. The processor must not add or remove
    // traits of this holder, since that would invalidate the loop's iterators.
    for (const TraitPtr& trait : *traits_)
        if (processor.Process(*trait)) return;
}

void TraitsHolder::ForEach(const Name& name, ItemProcessor<const View::Trait>& processor) const {
    if (!traits_) return;
    const auto [first, last] = RunOf(*traits_, name);
    for (auto at = first; at != last; ++at)
        if (processor.Process(**at)) return;
}

void TraitsHolder::Add(std::unique_ptr<View::Trait>& trait) {
    if (!traits_) traits_ = std::make_unique<TraitList>();
    // Ownership moves before the null check, so the vector may already exist, still empty, when a
    // null trait throws.
    TraitPtr added = std::move(trait);
    if (!added) {
        throw ModuleError(MakeTracedError(kNullUnitError,
                                          GetModuleMessage(ModuleMessage::kNullUnits),
                                          COMMON_ERROR_SITE(kSourceFile, "Add", 109)));
    }
    const View::Unit& value = added->GetValue();
    const auto [first, last] = RunOf(*traits_, added->GetName());
    // The value `last` also means that no insertion point is found yet. With values 1 and 3 held,
    // adding 2 passes 1 and settles before 3. The scan still goes on to the end of the run,
    // because an equivalent trait may stand later where the values have no consistent order.
    auto insert_at = last;
    for (auto at = first; at != last; ++at) {
        const View::Unit& held = (*at)->GetValue();
        const bool before = Util::UnitLess(value, held);
        if (!before && !Util::UnitLess(held, value)) return;  // equivalent: `added` goes
        if (before && insert_at == last) insert_at = at;
    }
    traits_->insert(insert_at, std::move(added));
}

uint32_t TraitsHolder::Remove(const Name& name) {
    if (!traits_) return 0;
    const auto [first, last] = RunOf(*traits_, name);
    // Counted before the erase, which invalidates both iterators.
    const auto count = static_cast<uint32_t>(last - first);
    traits_->erase(first, last);
    return count;
}

}  // namespace Por

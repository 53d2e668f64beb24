// ConstDataAccessor: walks from a unit down to named elements, and reports the first element of
// the walk that is missing.
#pragma once

#include <memory>

#include "enterprise/common/por/view.h"

namespace Por {

class ConstDataAccessor {
public:
    // `owner`, when given, keeps the unit alive; every child accessor holds it too.
    explicit ConstDataAccessor(const View::Unit& unit, std::shared_ptr<const void> owner = {});
    // An accessor without a unit: the element called `path` was not found.
    explicit ConstDataAccessor(const Name& path);

    // The element called `name` below this one (Util::FindMapElement). Below a missing element
    // every child names that first missing element.
    ConstDataAccessor Child(const Name& name) const;

    // Throws Por::ModuleError 0xfa0020 naming the missing element when there is no unit.
    void EnsureUnitIsValid() const;
    const View::Unit& GetUnit() const;

private:
    ConstDataAccessor(std::shared_ptr<const void> owner, const View::Unit* unit, Name path);

    std::shared_ptr<const void> owner_;
    const View::Unit* unit_;
    Name path_;  // empty while there is a unit
};

}  // namespace Por

/*
 * Walks down a tree of units by name and puts off any failure until the unit is asked for. An
 * accessor either points at a unit or has a null unit_ and keeps the missing name in path_. Child
 * hands that state on, and GetUnit turns it into a ModuleError.
 */
#include "enterprise/common/por/const_data_accessor.h"

#include <utility>

#include "enterprise/common/por/map_element.h"
#include "enterprise/common/por/message_args.h"
#include "enterprise/common/por/module_error.h"

namespace Por {

namespace {

constexpr char kSourceFile[] = "enterprise/common/por/const_data_accessor";

}  // namespace

ConstDataAccessor::ConstDataAccessor(const View::Unit& unit, std::shared_ptr<const void> owner)
    : owner_(std::move(owner)), unit_(&unit) {}

ConstDataAccessor::ConstDataAccessor(const Name& path) : unit_(nullptr), path_(path) {}

ConstDataAccessor::ConstDataAccessor(std::shared_ptr<const void> owner, const View::Unit* unit,
                                     Name path)
    : owner_(std::move(owner)), unit_(unit), path_(std::move(path)) {}

ConstDataAccessor ConstDataAccessor::Child(const Name& name) const {
    // With "b" missing, Child("a").Child("b").Child("c") still reports "b", not "c".
    if (unit_ == nullptr) return ConstDataAccessor(path_);
    const View::Unit* found = Util::FindMapElement(*unit_, name);
    if (found == nullptr) return ConstDataAccessor(name);
    // The found pointer is raw: the child's share of owner_ keeps it valid, and without an owner
    // the caller must keep the tree alive.
    return ConstDataAccessor(owner_, found, Name());
}

void ConstDataAccessor::EnsureUnitIsValid() const {
    if (unit_ != nullptr) return;
    const std::u16string text =
        FormatMessageArgs(GetModuleMessage(ModuleMessage::kElementNotFound), path_);
    throw ModuleError(Common::Error(kElementNotFoundError, text.c_str(),
                                    COMMON_ERROR_SITE(kSourceFile, "EnsureUnitIsValid", 94)));
}

const View::Unit& ConstDataAccessor::GetUnit() const {
    EnsureUnitIsValid();
    return *unit_;
}

}  // namespace Por

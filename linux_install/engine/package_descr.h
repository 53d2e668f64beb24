// Packages described by the "package" elements of an "uninstall.xml": the packages an installed
// product put on the machine, with their requirements.
#pragma once

#include <memory>

#include "linux_install/engine/package.h"

namespace Common {
class XmlTag;
}

// A package of the element's "name", "version" and "release" attributes whose requirements are
// its "dependency" children with a non-empty "name"; other children are ignored.
std::unique_ptr<Package> CreatePackageDescr(const Common::XmlTag& element);

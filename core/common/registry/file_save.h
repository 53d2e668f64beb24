// Saving a changed registry file: under the file's exclusive lock its content on disk is read
// again and merged with the document as loaded and as changed in memory; the result goes to the
// temporary file, which is flushed to disk and renamed over the file.
#pragma once

#include <string>

#include "core/common/error.h"
#include "core/common/registry/file_accessor.h"
#include "core/xml/xml_tag.h"

namespace Common::Registry {

// Saves the top-level key `name`; `original` is its document as loaded (null when nothing was
// loaded), `current` the one changed in memory. A file that exists but cannot be opened, locked,
// read or parsed is left as it is and the save fails; so does every failure on the way. The file
// written keeps the mode and owner of the one it replaces.
Error SaveRegistryFile(const std::u16string& name, FileAccessor& accessor, const XmlTag* original,
                       const XmlTag& current);

}  // namespace Common::Registry

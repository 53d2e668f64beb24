// Saving a changed registry file: under the file's exclusive lock its content on disk is read
// again and merged with the document as loaded and as changed in memory; the result goes to the
// temporary file, which is flushed to disk and renamed over the file.
#pragma once

#include <memory>
#include <string>

#include "core/common/error.h"
#include "core/common/registry/file_accessor.h"
#include "core/file/unix/posix_file.h"
#include "core/xml/xml_tag.h"

namespace Common::Registry {

// The file a document was loaded from, kept open without its lock until the save: as long as it
// is open no other file can take its inode. A save that finds this file, with the same size and
// times, at the name need not read the disk again; one that finds another file there reads the
// loaded document again from this one, which no writer changes in place.
struct LoadedFile {
    std::unique_ptr<ri_file> file;
    FileStatus status;
};

// Gives up the shared lock of `file`, from which a document was just read, and keeps the file;
// null (the file closed) when its status cannot be told or its lock not given up.
std::unique_ptr<LoadedFile> KeepLoadedFile(std::unique_ptr<ri_file> file);

// Saves the top-level key `name`; `original` is its document as loaded (null when nothing was
// loaded, or when it is to be read again from `loaded`), `current` the one changed in memory,
// which the save takes apart: it is the last use of it. A file that exists but cannot be opened,
// locked, read or parsed is left as it is and the save fails; so does every failure on the way.
// The file written keeps the mode and owner of the one it replaces.
Error SaveRegistryFile(const std::u16string& name, FileAccessor& accessor, const XmlTag* original,
                       XmlTag& current, const LoadedFile* loaded);

}  // namespace Common::Registry

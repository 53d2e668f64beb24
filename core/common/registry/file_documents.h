// The documents of one registry file: the one that is changed in memory and, from its first
// change on, a copy of it as it was loaded, which the save merges with the file on disk. Every
// element item of the file reports a change here before it makes it, so that a file that is only
// read is never copied.
#pragma once

#include "core/common/noncopyable.h"
#include "core/common/registry/registry_document.h"

namespace Common::Registry {

class FileDocuments : private NonCopyable {
public:
    // `loaded` is a document read from the file. Null (the file was missing or did not parse)
    // starts a new document for the key `name` that counts as modified, so that it is written.
    // Without `copy_original` no copy is made: the caller can read the document again.
    FileDocuments(XmlDocument loaded, const std::u16string& name, bool copy_original = true);

    XmlTag& Current() { return *current_; }
    // The document as loaded: null when nothing was loaded, or when it was changed and no copy
    // was asked for.
    const XmlTag* Original() const { return modified_ ? original_.get() : current_.get(); }
    bool IsModified() const { return modified_; }
    // Call before each change of the current document.
    void MarkModified();

private:
    XmlDocument current_;
    XmlDocument original_;
    bool modified_;
    const bool copy_original_;
};

}  // namespace Common::Registry

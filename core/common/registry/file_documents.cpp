/*
 * Keeps the document as loaded apart from its changed form by copying it just before the first
 * change.
 */
#include "core/common/registry/file_documents.h"

namespace Common::Registry {

FileDocuments::FileDocuments(XmlDocument loaded, const std::u16string& name, bool copy_original)
    : current_(std::move(loaded)), modified_(current_ == nullptr), copy_original_(copy_original) {
    if (modified_) current_ = MakeRegistryElement(name);
}

void FileDocuments::MarkModified() {
    if (modified_) return;
    // Later calls return above, so the copy never picks up changes.
    if (copy_original_) original_.reset(new XmlTag(*current_));
    modified_ = true;
}

}  // namespace Common::Registry

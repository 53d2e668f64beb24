/*
 * Builds and loads the XML trees that hold registry entries. A new element gets its name attribute
 * before it is linked into its parent. Loading yields an owned tree or a null document, and keeps
 * damaged content apart from a failed read.
 */
#include "core/common/registry/registry_document.h"

#include "core/include/file/file.h"
#include "core/xml/xml.h"

namespace Common {

namespace {

XmlTag* AppendElement(XmlTag& parent, const char* element, const std::u16string& name) {
    auto child = std::make_unique<XmlTag>(element);
    child->SetAttribute(kRegistryNameAttribute, name);
    XmlTag* const appended = child.get();
    // The parent takes over the element through release(), so the raw pointer to return is saved
    // beforehand.
    parent.InsertChildAtText(parent.Text.end(), child.release());
    return appended;
}

// The readers mark a damaged document with these on the file; they are no read failure.
bool IsDamageMark(const Error& error) {
    return error.GetCode() == kFileErrorEndOfFile || error.GetCode() == kFileErrorCorrupted;
}

}  // namespace

XmlDocument MakeRegistryElement(const std::u16string& name) {
    XmlDocument root(new XmlTag(kRegistryRootElement));
    root->SetAttribute(kRegistryNameAttribute, name);
    return root;
}

XmlTag* AppendKeyElement(XmlTag& parent, const std::u16string& name) {
    return AppendElement(parent, kRegistryKeyElement, name);
}

XmlTag* AppendValueElement(XmlTag& parent, const std::u16string& name) {
    return AppendElement(parent, kRegistryValueElement, name);
}

Error ReadRegistryDocument(ri_file& file, XmlDocument& document) {
    document.reset();
    file.Rewind();
    XmlTag* root = nullptr;
    int32_t line = 0;
    int32_t column = 0;
    const bool loaded = LoadXml(root, file, line, column);
    // Owned at once, so that whatever root a failed parse leaves is freed on return.
    XmlDocument read(root);
    // Taken whether or not the parse succeeded, so that a damage mark does not stay on the file.
    Error error = file.TakeError();
    if (loaded) {
        document = std::move(read);
        return Error();
    }
    // For example, kFileErrorEndOfFile after a failed parse gives success with a null document,
    // while a failed code that is no damage mark is returned.
    return error.Failed() && !IsDamageMark(error) ? error : Error();
}

}  // namespace Common

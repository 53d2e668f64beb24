// The registry document reader over arbitrary bytes. A document that loads must read back the
// same after it has been written as the registry writes its files (only "key" and "value"
// elements, their names, types and first text pieces, in the indented text form): the same
// entries in the same order, with the same names, types, data texts and typed values.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/common/registry/registry_document.h"
#include "core/common/registry/registry_value.h"
#include "core/common/registry/tag_item.h"
#include "core/file/memfile.h"
#include "core/xml/xml.h"

namespace {

using Common::XmlDocument;
using Common::XmlTag;
using Common::Registry::FileDocuments;
using Common::Registry::Item;
using Common::Registry::TagItem;

std::string Units(const std::u16string& text) {
    std::string out = "\"";
    for (const char16_t unit : text) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out + "\"";
}

// What the registry reads of an element item, entry by entry.
std::string View(Item& item) {
    std::string view = "{";
    for (auto it = item.CreateIterator(); it->IsValid(); it->Next()) {
        std::unique_ptr<Item> entry;
        if (it->Open(entry).Failed()) std::abort();
        view += (it->IsValue() ? "v" : "k") + Units(it->GetName());
        if (it->IsValue()) {
            const auto props = entry->GetProps();
            const std::u16string type = props->GetAttribute(u"type");
            const std::u16string text = props->GetText();
            view += Units(type) + Units(text);
            Common::RegistryValue value;
            const Common::Error error = Common::Deserialize(type, text, value);
            view += error.Failed() ? std::to_string(error.GetCode())
                                   : Units(Common::Serialize(value).second);
        } else {
            view += View(*entry);
        }
        view += ";";
    }
    return view + "}";
}

std::string ViewOf(XmlDocument document) {
    FileDocuments documents(std::move(document), u"fuzz");
    TagItem root(&documents.Current(), &documents);
    return View(root);
}

XmlDocument Read(const void* data, size_t size) {
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    ::Write(*file, data, size);
    XmlDocument document;
    if (Common::ReadRegistryDocument(*file, document).Failed()) std::abort();
    return document;
}

std::string Write(const XmlTag& root) {
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    Common::SaveXml(&root, *file, Common::XML_SAVE_INDENT | Common::XML_SAVE_BOM);
    if (file->error.Failed()) std::abort();
    return std::string(reinterpret_cast<const char*>(file->GetData()), file->Size());
}

// The entries of `from` as the registry writes them, in the same order.
void CopyEntries(const XmlTag& from, XmlTag& to) {
    for (const XmlTag* child : from.Children) {
        const std::u16string name = child->GetAttribute("name", u"");
        if (child->Name == "value") {
            XmlTag* const value = Common::AppendValueElement(to, name);
            value->SetAttribute("type", child->GetAttribute("type", u""));
            value->Text.front() = child->Text.empty() ? u"" : child->Text.front();
        } else {
            CopyEntries(*child, *Common::AppendKeyElement(to, name));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("VELTRAN_SAFE_ASSERT", "event", 1);  // assertion reports off the console
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XmlDocument document = Read(data, size);
    if (document == nullptr) return 0;
    XmlDocument rewritten = Common::MakeRegistryElement(document->GetAttribute("name", u""));
    CopyEntries(*document, *rewritten);
    const std::string view = ViewOf(std::move(document));
    const std::string bytes = Write(*rewritten);
    if (ViewOf(std::move(rewritten)) != view) std::abort();
    XmlDocument again = Read(bytes.data(), bytes.size());
    if (again == nullptr || ViewOf(std::move(again)) != view) std::abort();
    return 0;
}

// LoadXml over arbitrary bytes. A text document that loads must also survive the writer: its
// indented form must load again and write out the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/file/memfile.h"
#include "core/xml/xml.h"

namespace {

using Tree = std::unique_ptr<Common::XmlTag, decltype(&Common::DeleteXmlTag)>;

Tree Load(const void* data, size_t size, bool& ok) {
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    ::Write(*file, data, size);
    file->Rewind();
    Common::XmlTag* root = nullptr;
    int32_t line = 0, column = 0;
    ok = Common::LoadXml(root, *file, line, column);
    if (line < 1 || column < 1) std::abort();
    return Tree(root, &Common::DeleteXmlTag);
}

std::string Save(const Common::XmlTag* root) {
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    Common::SaveXml(root, *file, Common::XML_SAVE_INDENT | Common::XML_SAVE_BOM);
    if (file->error.Failed()) std::abort();
    const unsigned char* bytes = file->GetData();
    return std::string(reinterpret_cast<const char*>(bytes), file->Size());
}

// The writer does not know xml:space: its line breaks become content under "preserve".
bool UsesPreserve(const Common::XmlTag& tag) {
    if (tag.GetAttribute("xml:space", u"") == u"preserve") return true;
    for (const Common::XmlTag* child : tag.Children)
        if (UsesPreserve(*child)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("VELTRAN_SAFE_ASSERT", "event", 1);  // assertion reports off the console
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool ok = false;
    const Tree tree = Load(data, size, ok);
    const bool binary = size >= 4 && std::memcmp(data, "BXML", 4) == 0;
    if (!ok || binary || UsesPreserve(*tree)) return 0;
    const std::string first = Save(tree.get());
    const Tree again = Load(first.data(), first.size(), ok);
    if (!ok || Save(again.get()) != first) std::abort();
    return 0;
}

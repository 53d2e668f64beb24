// The binary XML reader over arbitrary bytes (the signature is supplied). A document that
// loads must write out again and give the same bytes on a second round.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/file/memfile.h"
#include "core/xml/binary.h"
#include "core/xml/simple_reader.h"
#include "core/xml/xml.h"

namespace {

using Tree = std::unique_ptr<Common::XmlTag, decltype(&Common::DeleteXmlTag)>;

Tree Read(const void* data, size_t size, bool& ok) {
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    ::Write(*file, data, size);
    file->Rewind();
    Common::XmlTag* root = nullptr;
    {
        Common::binary_reader reader(root);
        ok = Common::ReadBinaryXml(reader, *file);
    }
    return Tree(root, &Common::DeleteXmlTag);
}

// Empty when the tree cannot be written (too many attributes for the format).
std::string Write(const Common::XmlTag& root) {
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    if (!Common::WriteBinaryXml(root, *file)) {
        if (file->error.GetCode() != kFileErrorNotSupported) std::abort();
        return std::string();
    }
    // Without the signature, as Read expects it.
    return std::string(reinterpret_cast<const char*>(file->GetData()) + 4, file->Size() - 4);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("VELTRAN_SAFE_ASSERT", "event", 1);  // assertion reports off the console
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool ok = false;
    const Tree tree = Read(data, size, ok);
    if (!ok || tree == nullptr) return 0;
    const std::string first = Write(*tree);
    if (first.empty()) return 0;
    const Tree again = Read(first.data(), first.size(), ok);
    if (!ok || again == nullptr || Write(*again) != first) std::abort();
    return 0;
}

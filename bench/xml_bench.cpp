// A generated 10 MiB document: loaded with LoadXml beside libxml2's xmlReadMemory (which, like
// LoadXml, keeps no text nodes that hold only blanks between elements), and saved indented with
// SaveXml into a memory file beside xmlDocDumpFormatMemory, and into a real file through the
// POSIX file layer (created, written, flushed to disk and closed) beside libxml2 writing its
// indented form into a file that it flushes to disk too. Goal: a ratio of at most 1.0 each.
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_rounds.h"
#include "core/file/memfile.h"
#include "core/file/unix/posix_dir.h"
#include "core/xml/xml.h"

namespace {

constexpr size_t kTargetSize = 10u << 20;
constexpr uint32_t kFlags = Common::XML_SAVE_INDENT | Common::XML_SAVE_BOM;

using Tree = std::unique_ptr<Common::XmlTag, decltype(&Common::DeleteXmlTag)>;

std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Registry-like sections of keyed values, with attributes, entities, non-ASCII text, empty
// elements and some mixed content.
Tree Generate() {
    Tree root(new Common::XmlTag("registry"), &Common::DeleteXmlTag);
    size_t estimate = 0;
    for (int section = 0; estimate < kTargetSize; ++section) {
        auto* key = new Common::XmlTag("key");
        key->SetAttribute("name", Widen("Section " + std::to_string(section)));
        key->SetAttribute("id", Widen(std::to_string(section * 7919)));
        root->InsertChildAtText(root->Text.end(), key);
        for (int item = 0; item < 40; ++item) {
            auto* value = new Common::XmlTag("value");
            value->SetAttribute("name", Widen("Item_" + std::to_string(item)));
            value->SetAttribute("type", item % 3 == 0 ? u"dword" : u"string");
            if (item % 3 == 0)
                value->Text[0] = Widen(std::to_string(section * 40 + item));
            else
                value->Text[0] = u"Value " + Widen(std::to_string(item)) +
                                 u" of \u00C9t\u00E9 & <co> \u2014 \"quoted\" text";
            key->InsertChildAtText(key->Text.end(), value);
            if (item % 10 == 9) key->InsertChildAtText(key->Text.end(), new Common::XmlTag("sep"));
            estimate += 80;
        }
        auto* note = new Common::XmlTag("note");
        note->Text[0] = u"Mixed ";
        auto* bold = new Common::XmlTag("b");
        bold->Text[0] = u"content";
        note->InsertChildAtText(note->Text.end(), bold);
        note->Text[1] = u" after the child.";
        key->InsertChildAtText(key->Text.end(), note);
        estimate += 60;
    }
    return root;
}

std::string ReadFile(const std::string& path) {
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    bench::Require(file != nullptr, "reading a saved file");
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
    std::fclose(file);
    return bytes;
}

size_t CountElements(const Common::XmlTag* tag) {
    size_t count = 1;
    for (const Common::XmlTag* child : tag->Children) count += CountElements(child);
    return count;
}

size_t CountElements(const xmlNode* node) {
    size_t count = 0;
    for (; node != nullptr; node = node->next)
        if (node->type == XML_ELEMENT_NODE) count += 1 + CountElements(node->children);
    return count;
}

// What callers do: create the file through the POSIX directories, save, check the error.
void SaveToPosixFile(const Common::XmlTag* root, const std::u16string& path) {
    std::unique_ptr<rio_dir> current(OpenCurrentDir());
    std::unique_ptr<rio_file> file(current->Create(path.c_str(), false, nullptr));
    bench::Require(file != nullptr, "creating the file");
    Common::SaveXml(root, *file, kFlags);
    bench::Require(!file->error.Failed(), "SaveXml into the POSIX file");
}

}  // namespace

int main() {
    char directory[] = "/tmp/xml_bench.XXXXXX";
    bench::Require(::mkdtemp(directory) != nullptr, "mkdtemp");
    const std::string ours_path = std::string(directory) + "/ours.xml";
    const std::string theirs_path = std::string(directory) + "/libxml2.xml";

    std::string document;
    {
        const Tree generated = Generate();
        std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
        Common::SaveXml(generated.get(), *file, kFlags);
        document.assign(reinterpret_cast<const char*>(file->GetData()), file->Size());
    }
    malloc_trim(0);  // the generated tree's memory, so that forked children copy none of it
    std::printf("document: %.1f MiB\n", document.size() / 1048576.0);

    // Loading. Each timed load runs in a process of its own, forked while the heap is still
    // almost empty: what one side's allocations leave in the heap would otherwise slow the other
    // side down.
    std::unique_ptr<Common::MemoryFile> input(CreateMemoryFile());
    ::Write(*input, document.data(), document.size());
    Common::XmlTag* root = nullptr;
    auto load = [&] {
        input->Rewind();
        int32_t line = 0, column = 0;
        if (!Common::LoadXml(root, *input, line, column)) bench::Fail("LoadXml");
    };
    xmlDocPtr doc = nullptr;
    auto load_libxml2 = [&] {
        doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr,
                            XML_PARSE_NOBLANKS);
        bench::Require(doc != nullptr, "xmlReadMemory");
    };
    const bench::Comparison loading = bench::Compare(load, load_libxml2, bench::TimeMsInChild);
    load();
    load_libxml2();
    const Tree tree(root, &Common::DeleteXmlTag);
    const size_t elements = CountElements(tree.get());
    bench::Require(elements == CountElements(xmlDocGetRootElement(doc)),
                   "LoadXml and xmlReadMemory differ");
    bench::PrintRow("LoadXml from a memory file", "LoadXml", "xmlReadMemory", loading, 1.0);

    // Saving into memory.
    std::unique_ptr<Common::MemoryFile> output(CreateMemoryFile());
    auto save_memory = [&] {
        output.reset(CreateMemoryFile());
        Common::SaveXml(tree.get(), *output, kFlags);
    };
    auto dump_libxml2 = [&] {
        xmlChar* dumped = nullptr;
        int dumped_size = 0;
        xmlDocDumpFormatMemory(doc, &dumped, &dumped_size, 1);
        bench::Require(dumped != nullptr, "xmlDocDumpFormatMemory");
        xmlFree(dumped);
    };
    save_memory();
    bench::Require(std::string_view(reinterpret_cast<const char*>(output->GetData()),
                                    output->Size()) == document,
                   "SaveXml of the loaded tree differs");
    bench::PrintRow("SaveXml into a memory file", "SaveXml", "xmlDocDumpFormat",
                    bench::Compare(save_memory, dump_libxml2), 1.0);

    // Saving into a real file.
    const std::u16string ours_wide(ours_path.begin(), ours_path.end());
    auto save_file = [&] { SaveToPosixFile(tree.get(), ours_wide); };
    auto save_libxml2 = [&] {
        const int fd = ::open(theirs_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bench::Require(fd >= 0, "creating libxml2's file");
        xmlOutputBufferPtr out = xmlOutputBufferCreateFd(fd, nullptr);
        bench::Require(out != nullptr && xmlSaveFormatFileTo(out, doc, nullptr, 1) >= 0,
                       "xmlSaveFormatFileTo");
        bench::Require(::fsync(fd) == 0 && ::close(fd) == 0, "flushing libxml2's file");
    };
    save_file();
    save_libxml2();
    bench::Require(ReadFile(ours_path) == document, "SaveXml into the POSIX file differs");
    xmlDocPtr saved = xmlReadFile(theirs_path.c_str(), nullptr, XML_PARSE_NOBLANKS);
    bench::Require(saved != nullptr && CountElements(xmlDocGetRootElement(saved)) == elements,
                   "libxml2's file differs");
    xmlFreeDoc(saved);
    bench::PrintRow("SaveXml into a POSIX file", "SaveXml", "xmlSaveFormatFile",
                    bench::Compare(save_file, save_libxml2), 1.0);

    xmlFreeDoc(doc);
    xmlCleanupParser();
    ::unlink(ours_path.c_str());
    ::unlink(theirs_path.c_str());
    ::rmdir(directory);
    return 0;
}

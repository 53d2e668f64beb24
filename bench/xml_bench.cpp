// Loads and saves a generated 20 MiB document with LoadXml and SaveXml, and the same bytes with
// libxml2's xmlReadMemory and xmlSaveFile, in the same run; prints the times and our ratios.
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "core/file/memfile.h"
#include "core/xml/xml.h"

namespace {

constexpr size_t kTargetSize = 20u << 20;
constexpr int kRounds = 5;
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

std::unique_ptr<Common::MemoryFile> NewFile(const std::string& bytes) {
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    ::Write(*file, bytes.data(), bytes.size());
    file->Rewind();
    return file;
}

// The best of a few rounds; `between` (not timed) runs before each round.
double Best(
    const std::function<void()>& run, const std::function<void()>& between = [] {}) {
    double best = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        between();
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
    return best;
}

// Our save ends with the bytes in a file, as xmlSaveFile's does.
void SaveToFile(const Common::XmlTag* root, const std::string& path) {
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    Common::SaveXml(root, *file, kFlags);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 ||
        ::write(fd, file->GetData(), file->Size()) != static_cast<ssize_t>(file->Size())) {
        std::perror("write");
        std::exit(1);
    }
    ::close(fd);
}

}  // namespace

int main() {
    char directory[] = "/tmp/xml_bench.XXXXXX";
    if (::mkdtemp(directory) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string ours_path = std::string(directory) + "/ours.xml";
    const std::string theirs_path = std::string(directory) + "/libxml2.xml";

    std::string document;
    {
        const Tree generated = Generate();
        std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
        Common::SaveXml(generated.get(), *file, kFlags);
        document.assign(reinterpret_cast<const char*>(file->GetData()), file->Size());
    }
    std::printf("document: %.1f MiB\n", document.size() / 1048576.0);

    std::unique_ptr<Common::MemoryFile> input = NewFile(document);
    Tree tree(nullptr, &Common::DeleteXmlTag);
    Common::XmlTag* root = nullptr;
    const double our_load = Best(
        [&] {
            int32_t line = 0, column = 0;
            if (!Common::LoadXml(root, *input, line, column)) {
                std::fprintf(stderr, "LoadXml failed at %d:%d\n", line, column);
                std::exit(1);
            }
        },
        [&] {
            Common::DeleteXmlTag(root);
            root = nullptr;
            input->Rewind();
        });
    tree.reset(root);
    xmlDocPtr doc = nullptr;
    const double their_load = Best(
        [&] {
            doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr,
                                nullptr, 0);
            if (doc == nullptr) {
                std::fprintf(stderr, "xmlReadMemory failed\n");
                std::exit(1);
            }
        },
        [&] {
            if (doc != nullptr) xmlFreeDoc(doc);
            doc = nullptr;
        });

    const double our_save = Best([&] { SaveToFile(tree.get(), ours_path); });
    const double their_save = Best([&] {
        if (xmlSaveFile(theirs_path.c_str(), doc) < 0) {
            std::fprintf(stderr, "xmlSaveFile failed\n");
            std::exit(1);
        }
    });
    xmlFreeDoc(doc);
    xmlCleanupParser();
    ::unlink(ours_path.c_str());
    ::unlink(theirs_path.c_str());
    ::rmdir(directory);

    std::printf("load: LoadXml %.1f ms, xmlReadMemory %.1f ms, ratio %.2f\n", our_load, their_load,
                our_load / their_load);
    std::printf("save: SaveXml %.1f ms, xmlSaveFile %.1f ms, ratio %.2f\n", our_save, their_save,
                our_save / their_save);
    return 0;
}

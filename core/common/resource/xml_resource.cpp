/*
 * Keeps parsed XML trees for lookups by name and parses the file again after a language change. A
 * listener advances a global counter, and each resource compares it with the value noted at its
 * last reading, under its own mutex. The search itself runs outside that mutex on a tree that is
 * kept until the resource is destroyed.
 */
#include "core/common/resource/xml_resource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/common/resource/language_list.h"
#include "core/common/resource/localized_file.h"
#include "core/common/safe_assert.h"
#include "core/common/unix/mutex.h"
#include "core/common/unix/scoped_lock.h"
#include "core/xml/xml.h"
#include "core/xml/xml_value.h"

namespace Common {

namespace {

constexpr char kSource[] = "core/common/resource/xml_resource";

// Counts language changes; a resource whose reading is older reads its file again.
std::atomic<uint64_t> g_generation{0};

// Runs with the language list's mutex held and touches just an atomic; taking a resource's mutex
// here could deadlock with a reading that holds it and asks for the language codes.
void BumpResourceGeneration() { g_generation.fetch_add(1); }

}  // namespace

struct XmlResourceDynamic {
    // Starts one generation behind, so the first reading counts as outdated; at generation 0 the
    // unsigned subtraction wraps to the largest 64-bit value, which still differs.
    XmlResourceDynamic(si_dir* dir, const char* file_name)
        : name(file_name), directory(dir), seen(g_generation.load() - 1) {}
    ~XmlResourceDynamic() {
        for (XmlTag* document : documents) DeleteXmlTag(document);
    }

    // One tree per reading (null where it failed); the last one is current.
    std::vector<XmlTag*> documents;
    std::string name;
    si_dir* directory;
    uint64_t seen;
    Mutex mutex;

    // Called with the mutex held.
    XmlTag* ReadCurrentDocument() {
        // Loaded before the file is opened: if the language changes during the reading, `seen`
        // gets the older number and the next lookup reads again.
        const uint64_t generation = g_generation.load();
        if (generation == seen && !documents.empty()) return documents.back();
        XmlTag* tree = nullptr;
        const std::unique_ptr<si_file> file(OpenLocalizedFile(directory, name.c_str(), nullptr));
        if (file) {
            int32_t line = 0, column = 0;
            if (!LoadXml(tree, *file, line, column)) {
                DeleteXmlTag(tree);
                tree = nullptr;
            }
        }
        documents.reserve(documents.size() + 1);
        documents.push_back(tree);
        // Noted after a failed reading too, so the null tree stands until the next language change
        // instead of the file being tried on every lookup.
        seen = generation;
        return tree;
    }
};

XmlResourceDynamic* CreateXmlResourceDynamic(si_dir* directory, const char* name) {
    std::unique_ptr<XmlResourceDynamic> resource(new XmlResourceDynamic(directory, name));
    // Registered before the first reading, so no language change can slip in between the two
    // unnoticed.
    AddLanguageChangeListener(BumpResourceGeneration);
    // Declared after the resource and therefore released before it: on the null return the mutex
    // is unlocked before it is destroyed.
    ScopedLock<Mutex> lock(resource->mutex);
    if (resource->ReadCurrentDocument() == nullptr) return nullptr;
    return resource.release();
}

const char16_t* GetXmlResourceString(XmlResourceDynamic* resource, const char* name) {
    if (resource == nullptr) return nullptr;
    XmlTag* root = nullptr;
    {
        ScopedLock<Mutex> lock(resource->mutex);
        root = resource->ReadCurrentDocument();
    }
    if (root == nullptr) return nullptr;
    std::u16string wanted;
    WidenString(name, wanted);
    for (auto iter = root->Children.begin(); iter != root->Children.end(); ++iter) {
        if ((*iter)->Name != "string") continue;
        COMMON_SAFE_ASSERT((*iter)->Text.size() == 1, kSource, 67);
        const auto found = (*iter)->Attributes.find("name");
        if (found != (*iter)->Attributes.end() && found->second == wanted)
            return (*iter)->Text[0].c_str();
    }
    COMMON_SAFE_ASSERT(false, kSource, 74);
    return nullptr;
}

void DestroyXmlResourceDynamic(XmlResourceDynamic* resource) { delete resource; }

}  // namespace Common

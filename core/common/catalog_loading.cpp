#include "core/common/catalog_loading.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/common/catalog_image_check.h"
#include "core/common/messages.h"
#include "core/common/resource/language_list.h"
#include "core/common/resource/resource_file.h"
#include "core/common/unix/scoped_lock.h"

namespace Common {

namespace {

// All constant-initialised: the first lookup runs inside whichever static initialiser comes
// first.
std::atomic<bool> g_loaded{false};
std::atomic<bool> g_unload_registered{false};

using LoadedImages = std::vector<std::unique_ptr<unsigned char[]>>;
// Created on the first acceptance and never destroyed: texts of every image loaded stay valid
// until the process ends, and the images stay reachable for the leak checker. Changed only
// under the language list's mutex.
LoadedImages* g_loaded_images = nullptr;

void KeepImage(std::unique_ptr<unsigned char[]> image) {
    if (g_loaded_images == nullptr) {
        g_loaded_images = new LoadedImages();
        std::atexit(FreeMessageCatalogs);
    }
    g_loaded_images->push_back(std::move(image));
}

}  // namespace

void LoadMessageCatalog() noexcept {
    // This runs in static initialisers and in language-change listeners: a failure of any kind
    // falls back to the built-in image instead of escaping.
    try {
        ScopedLock<Mutex> lock(GetLanguageList().mutex);
        uint32_t size = 0;
        std::unique_ptr<unsigned char[]> data = ReadResourceFile(kCatalogFileName, size);
        if (data && IsValidCatalogImage(data.get(), size)) {
            const unsigned char* image = data.get();
            KeepImage(std::move(data));
            SetActiveCatalog(image);
            return;
        }
    } catch (...) {
    }
    SetActiveCatalog(GetBuiltinCatalog());
}

void ReloadMessageCatalog() {
    LoadMessageCatalog();
    g_loaded.store(true, std::memory_order_release);
}

void MessageCatalogUnload() { RemoveLanguageChangeListener(ReloadMessageCatalog); }

void FreeMessageCatalogs() { SetActiveCatalog(GetBuiltinCatalog()); }

bool IsMessageCatalogLoaded() noexcept { return g_loaded.load(std::memory_order_acquire); }

void LoadMessageCatalogOnFirstLookup() noexcept {
    const int saved_errno = errno;
    try {
        // Registered once and called at once; a lookup made while that first load still runs
        // (an error raised inside it) finds it registered and uses the current image.
        AddLanguageChangeListener(ReloadMessageCatalog);
    } catch (...) {
    }
    // Registered after the language list exists, so that it runs before the list goes.
    if (!g_unload_registered.exchange(true)) std::atexit(MessageCatalogUnload);
    errno = saved_errno;
}

}  // namespace Common

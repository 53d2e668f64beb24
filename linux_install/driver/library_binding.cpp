#include "linux_install/driver/library_binding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "linux_install/driver/bound_symbols.h"
#include "linux_install/driver/options.h"
#include "linux_install/driver/resource_copies.h"

namespace Binding {

const char* const kPoptSystemNames[] = {"libpopt.so", "libpopt.so.0", nullptr};
const char* const kNewtSystemNames[] = {"libnewt.so", "libnewt.so.0.52", nullptr};

namespace {

// A run loads at most popt, slang and newt.
constexpr size_t kHandleSlots = 7;
void* g_handles[kHandleSlots];
void* g_slots[kBoundSymbolCount];

// Keeps the handle in the first empty slot; false when the table is full.
bool Keep(void* handle) {
    for (void*& slot : g_handles) {
        if (slot == nullptr) {
            slot = handle;
            return true;
        }
    }
    dlclose(handle);
    return false;
}

// Copies of the archive are opened through their descriptors (resource_copies.h); an empty
// path, a copy that could not be written, loads nothing.
void* Open(const char* path, int mode) {
    return *path != 0 ? dlopen(LoadablePath(path).c_str(), mode) : nullptr;
}

void RemoveCopy(const char* path) {
    if (*path != 0) RemoveResourceCopy(path);
}

// Opens the library lazily; when it cannot, deletes `copies` (a failed run leaves no copy
// behind), writes the reason and a line feed to standard error and ends the process with 255.
void LoadOrExit(const char* path, std::initializer_list<const char*> copies) {
    void* handle = Open(path, RTLD_LAZY);
    if (handle != nullptr && Keep(handle)) return;
    const char* error = handle != nullptr ? "too many libraries loaded"
                        : *path != 0      ? dlerror()
                                          : "the library's copy could not be written";
    const std::string reason = error != nullptr ? error : path;
    for (const char* copy : copies) RemoveCopy(copy);
    fprintf(stderr, "%s\n", reason.c_str());
    exit(255);
}

}  // namespace

bool TryLoadLibrary(const char* path) {
    void* handle = Open(path, RTLD_NOW);
    if (handle == nullptr) {
        dlerror();
        return false;
    }
    return Keep(handle);
}

bool TryLoadAnyLibrary(const char* const* names) {
    for (; *names != nullptr; ++names) {
        if (TryLoadLibrary(*names)) return true;
    }
    return false;
}

void LoadLibraryOrExit(const char* path) { LoadOrExit(path, {}); }

void LoadPoptLibrary(const char* const* names, const char* copy_path, bool keep) {
    const bool loaded = Options::disableNativeShared == 0 && TryLoadAnyLibrary(names);
    if (!loaded) {
        if (keep)
            LoadOrExit(copy_path, {});
        else
            LoadOrExit(copy_path, {copy_path});
    }
    if (!keep) RemoveCopy(copy_path);
}

void LoadNewtLibraries(const char* const* names, const char* newt_copy_path,
                       const char* slang_copy_path, bool keep) {
    // The newt copy alone loads when the system provides a slang that suits it.
    const bool loaded = Options::disableNativeShared == 0 &&
                        (TryLoadAnyLibrary(names) || TryLoadLibrary(newt_copy_path));
    if (!loaded) {
        for (const char* copy : {slang_copy_path, newt_copy_path}) {
            if (keep)
                LoadOrExit(copy, {});
            else
                LoadOrExit(copy, {slang_copy_path, newt_copy_path});
        }
    }
    if (!keep) {
        RemoveCopy(slang_copy_path);
        RemoveCopy(newt_copy_path);
    }
}

void* ResolveSymbol(const char* name) {
    for (void* handle : g_handles) {
        if (handle == nullptr) break;
        if (void* address = dlsym(handle, name)) return address;
        dlerror();
    }
    fprintf(stderr, "Symbol not found: %s\n", name);
    // A handler that exit runs (newtFinished) may itself be missing: exit must not run twice.
    static bool exiting = false;
    if (exiting) _exit(1);
    exiting = true;
    exit(1);
}

void* BoundAddress(BoundSymbol symbol) {
    void*& slot = g_slots[static_cast<size_t>(symbol)];
    if (slot == nullptr) slot = ResolveSymbol(kBoundSymbolNames[static_cast<size_t>(symbol)]);
    return slot;
}

}  // namespace Binding

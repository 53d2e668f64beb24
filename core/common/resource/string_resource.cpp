/*
 * Serves named strings from one process-wide XML resource, which the first lookup creates from the
 * resource archive. FindStringResource reports a missing text as null, and GetStringResource turns
 * that null into an exception.
 */
#include "core/common/resource/string_resource.h"

#include "core/common/messages.h"
#include "core/common/resource/resource_archive.h"
#include "core/common/safe_assert.h"
#include "core/common/token_error.h"

namespace Common {

namespace {

constexpr char kSource[] = "core/common/resource/string_resource";
constexpr uint32_t kNotFoundMessage = 390;  // "The string resource is not found."

// Owns the process-wide resource until exit.
struct ResourceHolder {
    // GetResourceDir has the archive's closing registered for exit before this constructor ends,
    // so the resource, which keeps a pointer to the archive, is destroyed first.
    ResourceHolder() : resource(CreateXmlResourceDynamic(GetResourceDir(), "resource.xml")) {
        if (resource == nullptr) SafeAssert("ResourceLoader", kSource, 25);
    }
    ~ResourceHolder() { DestroyXmlResourceDynamic(resource); }
    ResourceHolder(const ResourceHolder&) = delete;
    ResourceHolder& operator=(const ResourceHolder&) = delete;

    XmlResourceDynamic* const resource;
};

}  // namespace

XmlResourceDynamic* ResourceLoader() {
    // A function-local static is built once even when several threads arrive together; the others
    // wait for the first.
    static ResourceHolder holder;
    return holder.resource;
}

const char16_t* FindStringResource(const char* name) {
    return GetXmlResourceString(ResourceLoader(), name);
}

std::u16string GetStringResource(const char* name) {
    const char16_t* text = FindStringResource(name);
    // Also reached when the resource itself could not be created, because the lookup answers null
    // for a null resource.
    if (text == nullptr)
        throw ConstructErrorWithToken(
            kStringResourceNotFound, GetMessageText(kNotFoundMessage), name,
            COMMON_ERROR_SITE("core/common/resource/string_resource", "GetStringResource", 21));
    return text;
}

}  // namespace Common

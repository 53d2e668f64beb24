/*
 * Keeps two ICU converter handles for the whole process, one opened by a name from the message
 * catalog and one for ICU's default. Both are opened on first request and stay owned by the cache,
 * so callers must not close them. Handing out a shared handle also shares its conversion state
 * between users.
 */
#include "processor/std_converter_cache.h"

#include "core/common/messages.h"
#include "processor/process_locale.h"

namespace Processor {

namespace {

constexpr uint32_t kCodePageMessage = 479;

class StdConverterCache {
public:
    StdConverterCache() {
        // Must come before any converter is opened, as the process locale can decide which default
        // ICU picks.
        SetProcessLocaleOnce();
        name_ = Common::GetMessageText(kCodePageMessage);
    }
    ~StdConverterCache() {
        if (named_ != nullptr) ucnv_close(named_);
        if (default_ != nullptr) ucnv_close(default_);
    }
    StdConverterCache(const StdConverterCache&) = delete;
    StdConverterCache& operator=(const StdConverterCache&) = delete;

    UConverter* Named() {
        if (named_ != nullptr) return named_;
        named_ = Open(name_);
        if (named_ != nullptr) return named_;
        // The language may have changed since the name was read: its catalog may name
        // another code page.
        const char16_t* current = Common::GetMessageText(kCodePageMessage);
        // Compares addresses, not characters: the same catalog text would only fail again, so no
        // second open is tried.
        if (current == name_) return nullptr;
        name_ = current;
        named_ = Open(name_);
        return named_;
    }

    UConverter* Default() {
        if (default_ == nullptr) {
            UErrorCode status = U_ZERO_ERROR;
            default_ = ucnv_open(nullptr, &status);
            // Leaves null after a failure, so the next call tries again.
            if (U_FAILURE(status)) default_ = nullptr;
        }
        return default_;
    }

private:
    static UConverter* Open(const char16_t* name) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* handle = ucnv_openU(name, &status);
        return U_SUCCESS(status) ? handle : nullptr;
    }

    const char16_t* name_ = nullptr;  // a text of the catalog it was read from
    UConverter* named_ = nullptr;
    UConverter* default_ = nullptr;
};

StdConverterCache& Cache() {
    static StdConverterCache cache;
    return cache;
}

}  // namespace

UConverter* AcquireNamedConverter() { return Cache().Named(); }

UConverter* AcquireDefaultConverter() { return Cache().Default(); }

}  // namespace Processor

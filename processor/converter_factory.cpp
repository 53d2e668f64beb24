#include <langinfo.h>
#include <unicode/ucnv.h>

#include "processor/converter.h"
#include "processor/converter_encode.h"
#include "processor/converter_icu.h"
#include "processor/converter_utf8.h"
#include "processor/process_locale.h"
#include "processor/std_converter_cache.h"

namespace Processor {

namespace {

// ICU's own default charset is fixed at build time (UTF-8 on this platform), so the console's
// charset is the one of the locale taken from the environment.
UConverter* OpenConsoleConverter() {
    SetProcessLocaleOnce();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* handle = ucnv_open(nl_langinfo(CODESET), &status);
    return U_SUCCESS(status) ? handle : nullptr;
}

}  // namespace

Converter* CreateConverter(int32_t kind) {
    switch (kind) {
        case kConsoleConverter:
            return new ConverterICU(OpenConsoleConverter());
        case kUtf8Converter:
            return new ConverterUTF8();
        case kNamedConverter:
            return new ConverterStd(AcquireNamedConverter());
        case kDefaultConverter:
            return new ConverterStd(AcquireDefaultConverter());
        case kEncodeConverter:
            return new ConverterEncode();
        default:
            return nullptr;
    }
}

}  // namespace Processor

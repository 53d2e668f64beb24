// The command-line tokenizer over arbitrary UTF-16 text, in both modes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/common/cmdline_tokenizer.h"
#include "core/common/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
    for (int32_t mode : {Common::kCommandLineShell, Common::kCommandLineMsvc}) {
        try {
            for (auto e = Common::TokenizeCommandLine(text.c_str(), mode); e->HasMore(); e->Next())
                e->GetToken();
        } catch (const Common::Error&) {
        }
    }
    return 0;
}

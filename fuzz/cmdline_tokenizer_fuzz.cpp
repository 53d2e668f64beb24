// The command-line tokenizer over arbitrary UTF-16 text, in both modes. The tokens of a text
// that tokenizes, each quoted by its mode's rules and joined by blanks, must tokenize into the
// same tokens again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/common/cmdline_tokenizer.h"
#include "core/common/error.h"

namespace {

bool Tokenize(const std::u16string& text, int32_t mode, std::vector<std::u16string>& tokens) {
    tokens.clear();
    try {
        for (auto e = Common::TokenizeCommandLine(text.c_str(), mode); e->HasMore(); e->Next())
            tokens.push_back(e->GetToken());
    } catch (const Common::Error&) {
        return false;
    }
    return true;
}

// Shell rules: every other token in double quotes, with a backslash before each '"' and '\\'
// in it; the rest with a backslash before every unit.
std::u16string QuoteShell(const std::u16string& token, bool escape_each) {
    if (token.empty()) return u"\"\"";
    std::u16string quoted = escape_each ? u"" : u"\"";
    for (const char16_t unit : token) {
        if (escape_each || unit == u'"' || unit == u'\\') quoted += u'\\';
        quoted += unit;
    }
    return escape_each ? quoted : quoted + u"\"";
}

// The C run-time's rules: inside double quotes a run of backslashes is doubled before a '"'
// (which then gets one more) and before the closing quote; elsewhere it stands as it is.
std::u16string QuoteMsvc(const std::u16string& token) {
    std::u16string quoted = u"\"";
    size_t backslashes = 0;
    for (const char16_t unit : token) {
        if (unit == u'\\') {
            ++backslashes;
            continue;
        }
        if (unit == u'"') {
            quoted.append(2 * backslashes + 1, u'\\');
        } else {
            quoted.append(backslashes, u'\\');
        }
        backslashes = 0;
        quoted += unit;
    }
    quoted.append(2 * backslashes, u'\\');
    return quoted + u"\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
    text = text.substr(0, text.find(u'\0'));
    for (const int32_t mode : {Common::kCommandLineShell, Common::kCommandLineMsvc}) {
        std::vector<std::u16string> tokens;
        if (!Tokenize(text, mode, tokens)) continue;
        std::u16string joined;
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (i != 0) joined += u' ';
            joined += mode == Common::kCommandLineShell ? QuoteShell(tokens[i], i % 2 == 1)
                                                        : QuoteMsvc(tokens[i]);
        }
        std::vector<std::u16string> again;
        if (!Tokenize(joined, mode, again) || again != tokens) std::abort();
    }
    return 0;
}

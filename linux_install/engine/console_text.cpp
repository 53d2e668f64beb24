#include "linux_install/engine/console_text.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <utility>

#include "core/common/messages.h"
#include "core/common/resource/language_list.h"
#include "core/common/unix/mutex.h"
#include "core/common/unix/scoped_lock.h"
#include "enterprise/common/strings/code_point.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/installer_log.h"
#include "processor/converter.h"

namespace {

// In each catalog the letters of its own language.
constexpr uint32_t kLettersMessage = 4115;
// Characters the charset cannot represent make a conversion fail.
constexpr int32_t kStopOnUnmappable = 2;

using Buffer = std::unique_ptr<char[]>;

// Guards the converter and every change of the cache.
Common::Mutex g_lock;
Processor::Converter* g_converter = nullptr;

// Converted catalog texts by their address; never freed.
struct MessageCache {
    std::map<const char16_t*, Buffer> converted;
    std::map<const char16_t*, uint32_t> widths;
    // Fitted texts by address and width, so that repeated calls give the same borrowed text.
    std::map<std::pair<const char16_t*, uint32_t>, Buffer> fitted;
};
MessageCache* g_cache = nullptr;

void DeleteConverter() {
    delete g_converter;
    g_converter = nullptr;
}

struct RegisterConverterExit {
    RegisterConverterExit() { std::atexit(DeleteConverter); }
} register_converter_exit;

void Install(Processor::Converter* converter) {
    delete g_converter;
    g_converter = converter;
}

Processor::Converter* NewConverter(int32_t kind) {
    Processor::Converter* converter = Processor::CreateConverter(kind);
    converter->SetErrorMode(kStopOnUnmappable);
    return converter;
}

// Passes when the active catalog's letters convert to at least one byte.
bool CheckConverter(Processor::Converter& converter) {
    const Processor::String letters(Common::GetMessageText(kLettersMessage));
    const uint32_t size = converter.MaxBytesForString(letters);
    const Buffer bytes(new char[size + 1]());
    return converter.UnicodeToBytes(bytes.get(), size, letters.getBuffer(), letters.length()) > 0;
}

Processor::String WithPlainSpaces(const char16_t* message) {
    Processor::String text(message);
    text.findAndReplace(Processor::String(u"\u00A0"), Processor::String(u" "));
    return text;
}

// `text` in the console charset in a zero-filled buffer; "" when it does not convert.
Buffer Convert(const Processor::String& text) {
    const uint32_t size = g_converter->MaxBytesForLength(static_cast<size_t>(text.length()));
    Buffer bytes(new char[size + 1]());
    const uint32_t count =
        g_converter->UnicodeToBytes(bytes.get(), size, text.getBuffer(), text.length());
    bytes[count < size ? count : size] = '\0';
    return bytes;
}

void EnsureCache() {
    if (g_cache != nullptr) return;
    g_cache = new MessageCache;
    InitTextConverter();
}

// The cached console text of a non-empty message, converting it on first use; null when it
// does not convert (then nothing is cached, so the next call tries again).
const char* CachedMessage(const char16_t* message) {
    Common::ScopedLock<Common::Mutex> hold(g_lock);
    const auto found = g_cache->converted.find(message);
    if (found != g_cache->converted.end()) return found->second.get();
    Buffer bytes = Convert(WithPlainSpaces(message));
    if (bytes[0] == '\0') {
        InstallerLog::Info("String  conversion failed");
        return nullptr;
    }
    g_cache->widths[message] = static_cast<uint32_t>(std::char_traits<char16_t>::length(message));
    return (g_cache->converted[message] = std::move(bytes)).get();
}

// The message cut to `columns` and ending with "...", as console text.
const char* FittedMessage(const char16_t* message, const char* converted, uint32_t columns) {
    Common::ScopedLock<Common::Mutex> hold(g_lock);
    Buffer& fitted = g_cache->fitted[{message, columns}];
    if (fitted) return fitted.get();
    Processor::String text = WithPlainSpaces(message);
    int32_t keep = CountFittingCharacters(converted, static_cast<int32_t>(columns));
    if (keep < 0) keep = 0;
    if (keep > text.length()) keep = text.length();
    // A pair cut by the marker would leave a surrogate that no charset converts.
    if (keep > 3 && Common::IsHighSurrogate(text.charAt(keep - 4))) {
        text.remove(keep - 4, 1);
        --keep;
    }
    text.truncate(keep);
    for (int32_t i = keep < 3 ? 0 : keep - 3; i < keep; ++i) text.setCharAt(i, u'.');
    fitted = Convert(text);
    return fitted.get();
}

}  // namespace

bool InitTextConverter() {
    Common::ScopedLock<Common::Mutex> hold(g_lock);
    if (g_converter != nullptr) return true;
    Processor::Converter* converter = NewConverter(Processor::kConsoleConverter);
    if (CheckConverter(*converter)) {
        InstallerLog::Info("Default text converter created OK.");
        Install(converter);
        return true;
    }
    delete converter;
    InstallerLog::Info("Default text converter error. Switching to English.");
    Common::SetLanguage("en");
    converter = NewConverter(Processor::kConsoleConverter);
    if (CheckConverter(*converter)) {
        InstallerLog::Info("English texts are forced. Converter created OK.");
        Install(converter);
        return true;
    }
    delete converter;
    Install(NewConverter(Processor::kUtf8Converter));
    InstallerLog::Info("Use UTF8 text converter.");
    return false;
}

std::unique_ptr<char[]> ConvertToConsole(const Processor::String& text) {
    InitTextConverter();
    Common::ScopedLock<Common::Mutex> hold(g_lock);
    const uint32_t size = g_converter->MaxBytesForString(text);
    Buffer bytes(new char[size + 1]());
    const int32_t count = g_converter->StringToBytes(bytes.get(), static_cast<int32_t>(size), text);
    // The converter reports the length of the whole conversion even when it did not fit.
    bytes[count < 0 ? 0 : count < static_cast<int32_t>(size) ? count : size] = '\0';
    return bytes;
}

const char* ConvertMessage(const char16_t* message, uint32_t width) {
    EnsureCache();
    if (message[0] == 0) return "";
    const char* converted = CachedMessage(message);
    if (converted == nullptr) return "";
    if (width == 0 || TextUiActive == 0) return converted;
    if (width == kScreenWidth || width == kScreenWidthLess6) {
        int columns = 0;
        int rows = 0;
        newtGetScreenSize(&columns, &rows);
        if (width == kScreenWidthLess6) columns -= 6;
        width = static_cast<uint32_t>(columns < 0 ? 0 : columns);
    }
    if (GetDisplayWidth(converted, -1) <= static_cast<int64_t>(width)) return converted;
    return FittedMessage(message, converted, width);
}

uint32_t GetMessageWidth(const char16_t* message) {
    EnsureCache();
    if (message[0] != 0) CachedMessage(message);
    Common::ScopedLock<Common::Mutex> hold(g_lock);
    return g_cache->widths[message];
}

int32_t CountFittingCharacters(const char* text, int32_t columns) {
    if (text == nullptr || text[0] == '\0' || columns < 0) return -1;
    const size_t length = strlen(text);
    mbstate_t state{};
    int32_t count = 0;
    int64_t sum = 0;
    for (size_t at = 0; at < length && sum <= columns;) {
        wchar_t character;
        const size_t used = mbrtowc(&character, text + at, length - at, &state);
        if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) break;
        const int character_width = wcwidth(character);
        if (character_width > 0) {
            sum += character_width;
            ++count;
        }
        at += used;
    }
    return count - 1;
}

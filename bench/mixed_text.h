// Text as the system meets it: sentences in several scripts (one, two, three and four bytes per
// character in UTF-8) in a random order, so that no form runs long.
#pragma once

#include <cstddef>
#include <iterator>
#include <random>
#include <string>

namespace bench {

// Builds UTF-8 sample text by appending randomly picked sentences until at least `size` bytes are
// there, then shortens it to a whole number of characters. The result is therefore `size` bytes or
// up to three fewer, and empty for a size of 0. The same size gives the same text on each call.
inline std::string MixedText(size_t size) {
    static const char* const kSentences[] = {
        "The backup agent keeps a snapshot of every volume it protects. ",
        "Installing module blksnap for kernel 6.1.0-18-amd64 (x86_64), please wait... ",
        "Die Sicherung wurde am 12. M\u00E4rz um 14:05 Uhr erfolgreich abgeschlossen. ",
        "La restauration des fichiers s\u00E9lectionn\u00E9s a \u00E9chou\u00E9 : "
        "acc\u00E8s refus\u00E9. ",
        "\u0420\u0435\u0437\u0435\u0440\u0432\u043D\u0430\u044F \u043A\u043E\u043F\u0438\u044F "
        "\u0441\u043E\u0437\u0434\u0430\u043D\u0430 \u0443\u0441\u043F\u0435\u0448\u043D\u043E. ",
        "\u0397 \u03B5\u03B3\u03BA\u03B1\u03C4\u03AC\u03C3\u03C4\u03B1\u03C3\u03B7 "
        "\u03BF\u03BB\u03BF\u03BA\u03BB\u03B7\u03C1\u03CE\u03B8\u03B7\u03BA\u03B5. ",
        "\u5907\u4EFD\u4EE3\u7406\u5DF2\u6210\u529F\u5B89\u88C5\uFF0C\u8BF7\u91CD\u65B0"
        "\u542F\u52A8\u670D\u52A1\u3002",
        "\u30D0\u30C3\u30AF\u30A2\u30C3\u30D7\u304C\u5B8C\u4E86\u3057\u307E\u3057\u305F"
        "\uFF0812 GB\uFF09\u3002",
        "\uBC31\uC5C5 \uC5D0\uC774\uC804\uD2B8\uAC00 \uC124\uCE58\uB418\uC5C8\uC2B5\uB2C8"
        "\uB2E4. ",
        "Status: \U0001F7E2 running, \U0001F4BE 3 volumes, \U0001F512 encrypted. ",
        "path=/var/lib/agent/snapshots/2024-07-01T02:00:00Z/vol0.img size=1073741824\n",
        "Espa\u00F1a, Portugal, \u00CEle-de-France, \u0141\u00F3d\u017A, "
        "\u010Cesk\u00E9 Bud\u011Bjovice. ",
    };
    // A fixed seed in a local generator: calls share no state, so one call cannot change another's
    // text.
    std::mt19937 random(20240701);
    std::string text;
    // The spare 256 bytes hold the last sentence's overshoot, so appending does not reallocate.
    text.reserve(size + 256);
    while (text.size() < size) text += kSentences[random() % std::size(kSentences)];
    // Cut at a character boundary.
    size_t end = size;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // If `size` falls after two bytes of a four-byte emoji, `end` moves back two and the emoji is
    // dropped whole.
    text.resize(end);
    return text;
}

}  // namespace bench

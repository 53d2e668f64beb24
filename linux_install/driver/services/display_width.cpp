// The columns a console text takes on the terminal.
#include <cstring>
#include <cwchar>

#include "linux_install/driver/engine_services.h"

int GetDisplayWidth(const char* text, int length) {
    if (text == nullptr || length == 0) return 0;
    const size_t limit = length < 0 ? strlen(text) : static_cast<size_t>(length);
    mbstate_t state{};
    int width = 0;
    for (size_t at = 0; at < limit;) {
        wchar_t character;
        const size_t used = mbrtowc(&character, text + at, limit - at, &state);
        // A null character, an invalid sequence or one cut off by the limit ends the count, and
        // the columns gathered so far are returned.
        if (used == 0 || used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) break;
        const int columns = wcwidth(character);
        // wcwidth gives -1 for a control character and 0 for a combining mark, so neither changes
        // the sum.
        if (columns > 0) width += columns;
        at += used;
    }
    return width;
}

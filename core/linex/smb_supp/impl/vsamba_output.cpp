/*
 * Parses single output lines of the SMB helper and enters what they say into the browser's caches.
 * The parsers cut a line at its blanks first and unescape the fields afterwards, so a blank
 * written as "\x20" stays inside its field. The untyped context ties a line to its query: a
 * HostQuery that takes the result back, or the host the line belongs to. A line that lacks its
 * blanks is dropped without a report.
 */
#include "core/linex/smb_supp/impl/vsamba_output.h"

#include "core/common/unix/scoped_lock.h"
#include "enterprise/common/strings/utf8.h"

namespace {

using HostInfo = SambaBrowserImpl::HostInfo;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::u16string FromUtf8(const std::string& text) {
    std::u16string wide;
    static_cast<void>(Common::Utf8ToUtf16(wide, text.data(), text.size()));
    return wide;
}

}  // namespace

std::string UnescapeHelperText(const std::string& field) {
    std::string text;
    text.reserve(field.size());
    for (size_t at = 0; at < field.size(); ++at) {
        // The bound needs two digits after the "x": "\x41" gives "A", while "\x4" at the end of a
        // field is copied as it stands.
        if (field[at] == '\\' && at + 3 < field.size() && field[at + 1] == 'x') {
            const int high = HexValue(field[at + 2]), low = HexValue(field[at + 3]);
            if (high >= 0 && low >= 0) {
                text += static_cast<char>(high * 16 + low);
                at += 3;
                continue;
            }
        }
        text += field[at];
    }
    return text;
}

void AddHostIP(const std::string& line, void* context) {
    const size_t first = line.find(' ');
    // A missing blank is passed on as npos; searching from npos + 1 would wrap to 0 and find the
    // first blank again.
    const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    const size_t third = second == std::string::npos ? second : line.find(' ', second + 1);
    if (third == std::string::npos || line.size() != third + 2) return;
    const std::string ip = UnescapeHelperText(line.substr(0, first));
    std::string host = UnescapeHelperText(line.substr(first + 1, second - first - 1));
    const std::string workgroup = UnescapeHelperText(line.substr(second + 1, third - second - 1));
    if (host.empty()) host = ip;
    const bool master = line[third + 1] == 'M';

    auto* query = static_cast<HostQuery*>(context);
    const std::u16string cache_name = query ? query->requested : std::u16string();
    HostInfo* reported =
        GetSambaBrowserImpl()->AddHostToCache(workgroup, host, cache_name, nullptr, &ip, master);
    if (query == nullptr) return;
    // The comparison is of exact bytes, so a difference in letter case alone also stores the
    // reported name.
    if (Common::MakeUtf8String(query->requested.c_str()) != host) {
        Common::ScopedLock<Common::Mutex> lock(reported->lock);
        reported->netbios_name = FromUtf8(host);
    }
    query->host = reported;
}

void AddHost(const std::string& line, void* context) {
    const size_t first = line.find(' ');
    const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos) return;
    const std::string host = UnescapeHelperText(line.substr(0, first));
    if (host.empty()) return;
    const std::string workgroup = UnescapeHelperText(line.substr(first + 1, second - first - 1));
    GetSambaBrowserImpl()->AddHostToCache(workgroup, host, std::u16string(),
                                          static_cast<HostInfo*>(context), nullptr, false);
}

void AddShareLine(const std::string& line, void* context) {
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) return;
    const std::u16string name = FromUtf8(UnescapeHelperText(line.substr(0, blank)));
    if (name.empty()) return;
    auto* host = static_cast<HostInfo*>(context);
    Common::ScopedLock<Common::Mutex> lock(host->lock);
    SambaBrowserImpl::ShareInfo& share = host->shares[MakeCacheKey(name)];
    share.name = name;
    share.host = host;
    // The rest of the line is the description, so "docs My old files" keeps its inner blanks.
    share.description = FromUtf8(UnescapeHelperText(line.substr(blank + 1)));
    share.checked = true;
}

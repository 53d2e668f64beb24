// Any bytes as the SMB helper's output of each command, through the line reader and each output
// parser: no crash, every cache key is its holder's name upper-cased, every host that a
// host-address line reports belongs to a workgroup.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/linex/smb_supp/impl/smb_browser_detail.h"
#include "core/linex/smb_supp/impl/smb_browser_impl.h"
#include "core/linex/smb_supp/impl/vsamba_output.h"
#include "core/linex/smb_supp/impl/vsamba_runner.h"

namespace {

using HostInfo = SambaBrowserImpl::HostInfo;

// Inputs that fit into a pipe's buffer, so that the reader needs no writer beside it.
constexpr size_t kMaxInput = 65536;

// The bytes through a pipe, as the helper writes them, read by the browser's line reader.
void Feed(const uint8_t* data, size_t size, VsambaLineCallback parser, void* context) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    if (size != 0 && write(fds[1], data, size) != static_cast<ssize_t>(size)) std::abort();
    close(fds[1]);
    ReadVsambaOutputLines(fds[0], parser, context);
}

// Each host-address line, checked as it is parsed.
void CheckedHostLine(const std::string& line, void* context) {
    auto* query = static_cast<HostQuery*>(context);
    query->host = nullptr;
    AddHostIP(line, query);
    if (query->host != nullptr && query->host->workgroup == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    LinuxEx::detail::ResetSambaBrowserForTesting();
    HostQuery plain, requested;
    requested.requested = u"Requested\u00e9";
    Feed(data, size, CheckedHostLine, &plain);
    Feed(data, size, CheckedHostLine, &requested);
    Feed(data, size, AddHostIP, nullptr);
    const std::string address = "10.0.0.1";
    HostInfo* master = GetSambaBrowserImpl()->AddHostToCache("WG", "MASTER", std::u16string(),
                                                             nullptr, &address, true);
    Feed(data, size, AddHost, master);
    Feed(data, size, AddShareLine, master);
    LinuxEx::detail::VisitCachesForTesting(
        [](const std::u16string& key, const LinuxEx::BaseHolder* holder) {
            if (holder != nullptr && MakeCacheKey(holder->name) != key) std::abort();
        });
    return 0;
}

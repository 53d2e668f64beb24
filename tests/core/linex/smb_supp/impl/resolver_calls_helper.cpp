// Counts the calls of the system resolver that socket resolution makes: this program's own
// getaddrinfo comes first in symbol lookup and passes every call on.
//   resolve:<host>   ResolveSocketAddresses with the NetBIOS fallback;
//                    answers "<true|false> <entries> calls=<getaddrinfo calls>"
//   connect:<host>:<port>
//                    a TCPSocket with a 1-second time-out; answers "<fd or -1> calls=<n>"
#include <dlfcn.h>
#include <netdb.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/linex/smb_supp/socket_address.h"
#include "core/linex/smb_supp/tcp_socket.h"
#include "tests/support/helper_command.h"

namespace {

int g_calls = 0;

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
    using Function = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "getaddrinfo"));
    ++g_calls;
    return next(node, service, hints, result);
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const test_support::HelperCommand command = test_support::SplitHelperCommand(argv[i]);
        g_calls = 0;
        if (command.verb == "resolve") {
            std::vector<SocketAddress> list;
            const bool found = ResolveSocketAddresses(list, command.value, 0, 0, 0, 0, false);
            std::printf("%s %zu calls=%d\n", found ? "true" : "false", list.size(), g_calls);
        } else if (command.verb == "connect") {
            const std::string value = command.value;
            const size_t colon = value.rfind(':');
            const std::string host = value.substr(0, colon);
            TCPSocket socket(host.c_str(),
                             static_cast<unsigned>(std::atoi(value.c_str() + colon + 1)), 1000);
            std::printf("%d calls=%d\n", socket.GetDescriptor() == -1 ? -1 : 1, g_calls);
        } else {
            std::printf("unknown command %s\n", argv[i]);
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}

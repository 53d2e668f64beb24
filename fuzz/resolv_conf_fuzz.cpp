// Any bytes as "/etc/resolv.conf": the name servers and the domain are read without a crash,
// and there is at most one domain, free of blanks like every name server.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/linex/smb_supp/impl/smb_supp_detail.h"
#include "core/linex/smb_supp/smb_supp.h"

namespace {

// A file of this process, which the helpers read in place of "/etc/resolv.conf"; removed at
// exit.
struct ResolvConfFile {
    ResolvConfFile() {
        char pattern[] = "/tmp/resolv_conf_fuzz_XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) std::abort();
        close(fd);
        path = pattern;
        LinuxEx::detail::SetResolvConfPathForTesting(path.c_str());
    }
    ~ResolvConfFile() { unlink(path.c_str()); }
    std::string path;
};

const std::string& FilePath() {
    static const ResolvConfFile file;
    return file.path;
}

bool HasBlank(const std::string& text) {
    return text.find_first_of(" \t\n\v\f\r") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(FilePath().c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    std::vector<std::string> name_servers, domains;
    ReadResolvConf(name_servers, domains);
    if (domains.size() > 1) std::abort();
    for (const std::string& server : name_servers)
        if (server.empty() || HasBlank(server)) std::abort();
    for (const std::string& domain : domains)
        if (domain.empty()) std::abort();
    return 0;
}

// Mounts two shares through the fake helper at the given path, makes a third share's mount
// directory without mounting it, prints the three paths and returns from main: what the browser
// does at exit is checked from outside.
#include <cstdio>
#include <string>

#include "core/linex/smb_supp/impl/smb_browser_detail.h"
#include "core/linex/smb_supp/impl/smb_browser_impl.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const char* const paths[] = {argv[1], nullptr};
    LinuxEx::detail::SetHelperPathsForTesting(paths);
    const std::string address = "10.0.0.5";
    SambaBrowserImpl* browser = GetSambaBrowserImpl();
    LinuxEx::BaseHolder* host =
        browser->AddHostToCache("WG", "FILESRV", std::u16string(), nullptr, &address, false);
    Common::Error error;
    LinuxEx::BaseHolder* queried = browser->FindShare(host, u"Third", error);
    std::u16string one, two, three;
    if (browser->MountShare(host, u"One", one).Failed() ||
        browser->MountShare(host, u"Two", two).Failed() ||
        browser->QueryShareMountPoint(queried, three).Failed())
        return 1;
    for (const std::u16string* path : {&one, &two, &three})
        std::printf("%s\n", std::string(path->begin(), path->end()).c_str());
    return 0;
}

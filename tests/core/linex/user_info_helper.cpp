// Looks up root once before the user cache exists, so that the cache is destroyed before the
// exit handler registered first runs and looks root up again.
#include <cstdio>
#include <cstdlib>

#include "core/linex/user_info.h"

namespace {

void LookUpAtExit() {
    LinuxEx::UserInfo info;
    LinuxEx::GetUserInfo(0, info);
    std::printf("at exit: %s\n", info.name.c_str());
    std::fflush(stdout);
}

}  // namespace

int main() {
    std::atexit(LookUpAtExit);
    LinuxEx::UserInfo info;
    LinuxEx::GetUserInfo(0, info);
    std::printf("before exit: %s\n", info.name.c_str());
    std::fflush(stdout);
    return 0;
}

// Prints what the share browser's start-up objects hold when main starts (the thread hook,
// the authentication provider, the helper's path table); main touches nothing
// of them before it looks: they are there only if their initialisers were linked in and ran.
#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "core/linex/smb_supp/client_auth.h"
#include "core/linex/smb_supp/impl/smb_browser_detail.h"
#include "core/linex/smb_supp/thread_hook.h"
#include "tests/support/system_language_seam.h"

namespace {

void PrintFunctionName(const char* label, void* function) {
    Dl_info info{};
    if (function == nullptr || dladdr(function, &info) == 0 || info.dli_sname == nullptr) {
        std::printf("%s unnamed\n", label);
        return;
    }
    int status = 0;
    char* name = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::printf("%s %s\n", label, status == 0 ? name : info.dli_sname);
    std::free(name);
}

int32_t Answer(void* argument) { return *static_cast<int32_t*>(argument); }

}  // namespace

int main() {
    const ThreadCreationHook& hook = GetThreadCreationHook();
    PrintFunctionName("hook", reinterpret_cast<void*>(hook.function));
    std::printf("datum %p\n", hook.datum);
    if (hook.function != nullptr) {
        int32_t value = 42;
        std::unique_ptr<Common::Thread> thread = hook.function(&Answer, &value);
        thread->Wait();
        std::printf("thread %d\n", thread->GetExitCode());
    }
    std::printf("provider %u\n", GetDefaultClientAuthProvider().Query());
    std::printf("helper paths");
    for (const char* const* path = LinuxEx::detail::GetHelperPathTable(); *path != nullptr; ++path)
        std::printf(" %s", *path);
    std::printf("\n");
    return 0;
}

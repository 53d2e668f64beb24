// Prints the name of the assertion event callback as it is when main starts. main refers to
// nothing of the trace dispatcher: the callback is there only if the dispatcher's static
// initialiser was linked in and ran.
#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "core/common/safe_assert_detail.h"

int main() {
    const Common::AssertEventCallback callback = Common::detail::GetAssertEventCallback();
    if (callback == nullptr) {
        std::printf("no callback\n");
        return 0;
    }
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(callback), &info) == 0 || info.dli_sname == nullptr) {
        std::printf("unnamed callback\n");
        return 0;
    }
    int status = 0;
    char* name = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::printf("%s\n", status == 0 ? name : info.dli_sname);
    std::free(name);
    return 0;
}

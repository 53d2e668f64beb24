// Trees of one process used by several threads at once: their saves of one file are serialised
// by the file's lock (which conflicts between descriptors of one process too) and lose nothing.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/common/registry/reg_key.h"
#include "core/common/registry/registry_helpers.h"
#include "tests/core/common/registry/registry_test_root.h"

namespace {

using Common::RegistryValue;
using registry_test::U;

// Four threads each set 25 values under one key, and names such as "t2v7" keep them from
// overwriting one another. A save that wrote back a stale copy of the file would drop another
// thread's value, and the read-back at the end would miss that name.
TEST(RegistrySaveThreadsTest, ThreadsSettingValuesInOneFileLoseNone) {
    registry_test::SystemDirectory system;
    constexpr int kThreads = 4;
    constexpr int kValues = 25;
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so the counters need no lock.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // The index is copied because the loop goes on changing it; the counters are referenced
        // and must outlive the threads.
        threads.emplace_back([t, &failures] {
            for (int v = 0; v < kValues; ++v) {
                const std::u16string name = U("t" + std::to_string(t) + "v" + std::to_string(v));
                if (Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE,
                                             u"Software\\Veltran\\Shared", name.c_str(),
                                             RegistryValue(uint32_t(v)))
                        .Failed())
                    ++failures[t];
            }
        });
    }
    // The counters and values are complete only after every thread has been joined.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    for (int t = 0; t < kThreads; ++t) {
        for (int v = 0; v < kValues; ++v) {
            RegistryValue value;
            const std::u16string name = U("t" + std::to_string(t) + "v" + std::to_string(v));
            ASSERT_FALSE(Common::RegistryGetValue(Common::HKEY_LOCAL_MACHINE,
                                                  u"Software\\Veltran\\Shared", name.c_str(), value)
                             .Failed());
            EXPECT_EQ(value, RegistryValue(uint32_t(v)));
        }
    }
}

}  // namespace

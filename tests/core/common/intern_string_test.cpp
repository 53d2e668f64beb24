/*
 * Checks that equal texts yield one shared, lasting pointer, also when several threads ask at
 * once.
 */
#include "core/common/intern_string.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace Common {
namespace {

TEST(InternStringTest, OneCopyPerText) {
    std::string text = "core/file/zipfile";
    const char* first = InternString(text.c_str());
    text[0] = 'X';  // the set keeps a copy of its own
    EXPECT_STREQ(first, "core/file/zipfile");
    EXPECT_EQ(InternString("core/file/zipfile"), first);
    EXPECT_NE(InternString("core/file/memfile"), first);
    EXPECT_STREQ(InternString(""), "");
}

TEST(InternStringTest, ConcurrentCallersShareCopies) {
    constexpr int kThreads = 4;
    // The outer vector has its full size before the threads start, and each thread appends only to
    // its own element, so no lock is needed.
    std::vector<std::vector<const char*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < 200; ++i) {
                seen[t].push_back(InternString(("interned/" + std::to_string(i)).c_str()));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // The elements are pointers, so this compares addresses, not characters.
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
}

}  // namespace
}  // namespace Common

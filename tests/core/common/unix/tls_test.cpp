/*
 * Tests the creation and deletion of thread-local storage keys. A key is used directly as a
 * pthread key, so the tests store and read values with the pthread calls. The reserved value
 * OUT_OF_INDEXES stands for no key, and deleting it is reported and fails.
 */
#include "core/common/unix/tls.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <thread>

#include "tests/support/assert_capture.h"

namespace {

std::atomic<int> g_destroyed_values{0};

TEST(TlsTest, KeyHoldsPerThreadValuesAndRunsItsDestructor) {
    const Common::Tls::Key key = Common::Tls::CreateTlsKey([](void*) { ++g_destroyed_values; });
    ASSERT_NE(key, Common::Tls::OUT_OF_INDEXES);
    int here = 1;
    int there = 2;
    ASSERT_EQ(pthread_setspecific(static_cast<pthread_key_t>(key), &here), 0);
    std::thread other([&] {
        EXPECT_EQ(pthread_getspecific(static_cast<pthread_key_t>(key)), nullptr);
        pthread_setspecific(static_cast<pthread_key_t>(key), &there);
    });
    other.join();
    // The destructor ran when the other thread ended with a non-null value. The value of this
    // thread is untouched, so the count is 1.
    EXPECT_EQ(g_destroyed_values.load(), 1);
    EXPECT_EQ(pthread_getspecific(static_cast<pthread_key_t>(key)), &here);
    // Deleting a pthread key runs no destructors, so the slot is cleared by hand first.
    pthread_setspecific(static_cast<pthread_key_t>(key), nullptr);
    EXPECT_TRUE(Common::Tls::DeleteTlsKey(key));
}

TEST(TlsTest, DeletingNoKeyIsReportedAndFails) {
    test_support::AssertCapture capture;
    EXPECT_FALSE(Common::Tls::DeleteTlsKey(Common::Tls::OUT_OF_INDEXES));
    EXPECT_EQ(capture.Reports(),
              std::vector<std::string>{test_support::AssertReport(
                  "key != Common::Tls::OUT_OF_INDEXES", "core/common/unix/tls_unix", 29)});
}

}  // namespace

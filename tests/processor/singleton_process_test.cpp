// The library shutdown at process exit, seen from helper processes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/text_lines.h"

namespace {

std::vector<std::string> RunHelper(const std::vector<std::string>& commands) {
    const auto result =
        test_support::RunProgram(test_support::HelperPath("singleton_helper"), commands);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return test_support::SplitLines(result.out);
}

using Lines = std::vector<std::string>;

// The list keeps released singletons until exit; the shutdown destroys them front to back
// (the newest first).
TEST(SingletonShutdownTest, ExitDestroysTheRegisteredSingletons) {
    EXPECT_EQ(RunHelper({"make:a", "release:a", "make:b", "release:b", "make:a", "release:a"}),
              (Lines{"made a 1", "made b 1", "destroyed b 1", "destroyed a 1"}));
}

// After the shutdown a singleton is no longer registered: it lives while it is referenced.
TEST(SingletonShutdownTest, LaterSingletonsLiveWhileReferenced) {
    EXPECT_EQ(RunHelper({"make:a", "release:a", "shutdown", "make:a", "make:a", "release:a",
                         "release:a", "make:a", "release:a"}),
              (Lines{"made a 1", "destroyed a 1", "shutdown", "made a 2", "destroyed a 2",
                     "made a 3", "destroyed a 3"}));
}

// Threads that take and release a singleton nobody else keeps make and destroy it many times,
// each one once.
TEST(SingletonShutdownTest, UnregisteredSingletonsRaceSafely) {
    EXPECT_EQ(RunHelper({"make:a", "release:a", "shutdown", "race"}),
              (Lines{"made a 1", "destroyed a 1", "shutdown", "race ok"}));
}

// A singleton still in use at the shutdown stays until its user releases it.
TEST(SingletonShutdownTest, AUserKeepsItsSingleton) {
    EXPECT_EQ(RunHelper({"make:a", "make:b", "release:b", "shutdown", "release:a"}),
              (Lines{"made a 1", "made b 1", "destroyed b 1", "shutdown", "destroyed a 1"}));
}

// Static destructors that run after the shutdown may still use variants and singletons: the
// library's mutexes and list are never destroyed.
TEST(SingletonShutdownTest, TheLibraryWorksAfterTheShutdown) {
    EXPECT_EQ(RunHelper({"make:b", "release:b", "late"}),
              (Lines{"made b 1", "destroyed b 1", "made a 1", "destroyed a 1", "late ok"}));
}

}  // namespace

/*
 * Changes environment variables through ScopedEnv and checks what the readers make of them: one
 * field of VELTRAN_INJECTED_DATA, the user in SUDO_UID, and whether DISPLAY is set. The readers
 * are called again after each change within one process, so they have to look at the environment
 * every time and cannot keep an earlier answer.
 */
#include "linux_install/engine/environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"

namespace {

using test_support::ScopedEnv;

TEST(InjectedDataTest, FieldsAreSeparatedByTildes) {
    struct Case {
        const char* value;  // null: unset
        uint32_t index;
        std::string field;
    };
    // Indexes start at 0 and empty fields keep their place, so "first~~third" has "third" at 2.
    // When the first field is exactly "incipiens", the whole value counts as no data, and index 1
    // of "incipiens~x~y" gives an empty string instead of "x".
    const Case cases[] = {
        {"aHR0cHM6Ly9leGFtcGxl~second~third", 0, "aHR0cHM6Ly9leGFtcGxl"},
        {"first~second~third", 1, "second"},
        {"first~second~third", 2, "third"},
        {"first~second~third", 3, ""},
        {"first~~third", 1, ""},
        {"first~~third", 2, "third"},
        {"~leading", 0, ""},
        {"only", 0, "only"},
        {"", 0, ""},
        {"incipiens", 0, ""},
        {"incipiens~x~y", 1, ""},
        {"incipient~x", 0, "incipient"},  // not the marker
        {"xincipiens", 0, "xincipiens"},
        {nullptr, 0, ""},
    };
    ScopedEnv data("VELTRAN_INJECTED_DATA");
    for (const Case& c : cases) {
        if (c.value != nullptr) {
            data.Set(c.value);
        } else {
            data.Unset();
        }
        EXPECT_EQ(GetInjectedParameter(c.index), c.field)
            << (c.value ? c.value : "unset") << " " << c.index;
    }
}

TEST(InjectedDataTest, TheLookupIsLogged) {
    ScopedEnv data("VELTRAN_INJECTED_DATA");
    test_support::LogCapture log;
    // The marker leaves no data, so this call logs one line, while the next one also logs the
    // field it returns.
    data.Set("incipiens~x");
    GetInjectedParameter(1);
    data.Set("a~b");
    GetInjectedParameter(1);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "GetInjectedParameter called for index 1, hasData: false",
                                  "GetInjectedParameter called for index 1, hasData: true",
                                  "GetInjectedParameter returning b for index 1",
                              }));
}

TEST(EnvironmentTest, SudoUidNamesAKnownUserOrGivesRoot) {
    ScopedEnv sudo("SUDO_UID");
    sudo.Unset();
    EXPECT_EQ(GetSudoUid(), 0u);
    // The test's own user exists in the user database; 4000000000 does not.
    const std::string mine = std::to_string(getuid());
    sudo.Set(mine.c_str());
    EXPECT_EQ(GetSudoUid(), getuid());
    // The first value is a well-formed number without a user, the others are no numbers at all.
    for (const char* value : {"4000000000", "not a number", ""}) {
        sudo.Set(value);
        EXPECT_EQ(GetSudoUid(), 0u) << value;
    }
}

TEST(EnvironmentTest, DisplayCountsWhenSetEvenEmpty) {
    ScopedEnv display("DISPLAY");
    display.Unset();
    EXPECT_FALSE(IsDisplaySet());
    display.Set("");
    EXPECT_TRUE(IsDisplaySet());
    display.Set(":0");
    EXPECT_TRUE(IsDisplaySet());
}

}  // namespace

/*
 * Checks that variable names and values are converted between UTF-16 and UTF-8. An unset variable
 * and one with invalid UTF-8 both read as empty, so callers can't tell these cases apart.
 */
#include "enterprise/common/strings/env_var.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

TEST(EnvVarTest, ReadsUtf8ValuesAndGivesEmptyForUnsetOrInvalid) {
    ::setenv("VELTRAN_TEST_ENV_VALUE", "caf\xC3\xA9 \xF0\x9F\x98\x80", 1);
    ::setenv("VELTRAN_TEST_ENV_\xC3\x89", "accent", 1);
    ::setenv("VELTRAN_TEST_ENV_BAD", "a\xFF", 1);
    ::unsetenv("VELTRAN_TEST_ENV_UNSET");
    EXPECT_EQ(Common::GetEnvVar(u"VELTRAN_TEST_ENV_VALUE"), u"caf\u00E9 \xD83D\xDE00");
    EXPECT_EQ(Common::GetEnvVar(u"VELTRAN_TEST_ENV_\u00C9"), u"accent");
    EXPECT_EQ(Common::GetEnvVar(u"VELTRAN_TEST_ENV_BAD"), u"");
    EXPECT_EQ(Common::GetEnvVar(u"VELTRAN_TEST_ENV_UNSET"), u"");
}

}  // namespace

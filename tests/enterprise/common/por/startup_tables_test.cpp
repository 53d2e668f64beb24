// The library's start-up tables, seen by a program that links the library whole without naming
// any of its symbols.
#include <gtest/gtest.h>

#include "tests/support/process_runner.h"

namespace {

// The tables are observed from outside: the helper runs as a process of its own, because
// destruction at exit can be seen in full only once a program has ended, and this test must
// outlive it to read the last line.
TEST(PorStartupTablesTest, TablesExistWhenMainStartsAndAreDestroyedAtExit) {
    const test_support::RunResult result =
        test_support::RunProgram(test_support::HelperPath("por_startup_helper"), {});
    // A fatal check, so that a helper that did not end normally is reported by its exit code and
    // both of its streams, not by a long text mismatch.
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    // The whole output is compared as one text, so the order and spelling of its lines count. The
    // twenty found lines agree with `patterns: 20`, and Equal is a probe for a name that must be
    // absent, so a lookup that finds everything would fail. The destruction line has to come last.
    EXPECT_EQ(result.out,
              "pattern AnyValue: found\n"
              "pattern Between: found\n"
              "pattern EqualValue: found\n"
              "pattern Greater: found\n"
              "pattern GreaterEqual: found\n"
              "pattern IncludedInArray: found\n"
              "pattern ValueIncludedInArray: found\n"
              "pattern In: found\n"
              "pattern ValueIn: found\n"
              "pattern Is: found\n"
              "pattern Less: found\n"
              "pattern LessEqual: found\n"
              "pattern Like: found\n"
              "pattern Not: found\n"
              "pattern Or: found\n"
              "pattern Source: found\n"
              "pattern PrimaryKey: found\n"
              "pattern ForeignKey: found\n"
              "pattern DirectRelative: found\n"
              "pattern HasIntersection: found\n"
              "pattern Equal: missing\n"
              "patterns: 20\n"
              "global traits: 0\n"
              "registry name: Registry\n"
              "channel name TimeNowOffset: hash 0, own text yes, equal to the literal name\n"
              "channel name CacheReadDisabled: hash 0, own text yes, equal to the literal name\n"
              "channel name ChannelID: hash 0, own text yes, equal to the literal name\n"
              "channel name ChannelCreation: hash 0, own text yes, equal to the literal name\n"
              "channel name ChannelRemoval: hash 0, own text yes, equal to the literal name\n"
              "channel name ChannelError: hash 0, own text yes, equal to the literal name\n"
              "node names: vector map multimap set list item auto_ptr raw_ptr shared_ptr "
              "ptr_value ptr_mark ClassID Object optional_type is_null optional is_init "
              "checked_type value\n"
              "operator texts: + ->\n"
              "record ClassID: empty yes\n"
              "record Object: empty yes\n"
              "empty reference: yes\n"
              "mutex: locked and unlocked\n"
              "the global holder's trait was destroyed\n");
}

}  // namespace

/*
 * Throws the errors that can end a run, hands each to ReportRunFailure and compares the returned
 * status and the recorded dialogs with a table. Report does the throwing while the table is being
 * built, so the loop afterwards only compares finished results. The errors in the table give
 * status 1 and one dialog, except ExitError, which carries its own status and shows nothing.
 */
#include "linux_install/driver/services/run_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common/error.h"
#include "linux_install/engine/installer_errors.h"
#include "tests/support/driver_services_fake.h"

namespace {

struct Shown {
    int status;
    std::vector<std::string> dialogs;  // "kind: text"
};

// Takes the error by its exact type, since a throw expression uses the static type of its operand;
// through a base class parameter the derived part would be cut off.
template <typename Thrown>
Shown Report(Thrown thrown) {
    test_support::FakeDriverScope driver;
    Shown shown;
    try {
        throw thrown;
    } catch (...) {
        shown.status = ReportRunFailure(std::current_exception());
    }
    // Copied while `driver` still exists, so the result does not depend on the fake afterwards.
    for (const auto& dialog : test_support::Fake().dialogs)
        shown.dialogs.push_back(dialog.kind + ": " + dialog.text);
    return shown;
}

// The text goes through "%s", so a percent sign in it is not read as a format.
template <typename ErrorClass>
ErrorClass Described(const char* text) {
    ErrorClass error;
    error.Format("%s", text);
    return error;
}

TEST(ReportRunFailureTest, EachClassShowsItsTextAndEndsTheRun) {
    struct Case {
        const char* name;
        Shown shown;
        int status;
        std::vector<std::string> dialogs;
    };
    InternalError internal("linux_install/engine/installer", 40);
    internal.Format("Cannot read install.xml");
    FILE* output = tmpfile();
    fputs("  error: package a is not installed\n", output);
    // Moves back to the start, as the position is at the end after writing. The expected dialog
    // text has lost the two leading blanks and gained a second line break.
    rewind(output);
    const Case cases[] = {
        {"fatal",
         Report(Described<FatalError>("You should run this program as root")),
         1,
         {"ShowErrorBox: You should run this program as root"}},
        {"fatal without text", Report(FatalError()), 1, {"ShowErrorBox: Fatal error"}},
        {"internal",
         Report(internal),
         1,
         {"ShowErrorBox: Internal error at linux_install/engine/installer:40: Cannot read "
          "install.xml"}},
        {"no resource",
         Report(Described<NoResourceError>("Data file x is not found.")),
         1,
         {"ShowErrorBox: Data file x is not found."}},
        // The captured output, not "Unknown error".
        {"transaction",
         Report(TransactionError(output)),
         1,
         {"ShowFileErrorBox: error: package a is not installed\n\n"}},
        {"exit 0", Report(ExitError(0)), 0, {}},
        {"exit 1", Report(ExitError(1)), 1, {}},
        {"yum", Report(Described<YumError>("yum failed")), 1, {"ShowErrorBox: yum failed"}},
        {"error without text", Report(Error()), 1, {"ShowErrorBox: Unknown error"}},
        {"library",
         Report(Common::Error(0x40011, "The file is not found.",
                              COMMON_ERROR_SITE("core/file/x", "Open", 5))),
         1,
         {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shown.status, c.status) << c.name;
        // Only the start and the message are checked for this one, so its empty `dialogs` entry in
        // the table is not compared.
        if (std::string(c.name) == "library") {
            ASSERT_EQ(c.shown.dialogs.size(), 1u);
            EXPECT_EQ(c.shown.dialogs[0].rfind("ShowErrorBox: ", 0), 0u);
            EXPECT_NE(c.shown.dialogs[0].find("The file is not found."), std::string::npos)
                << c.shown.dialogs[0];
            continue;
        }
        EXPECT_EQ(c.shown.dialogs, c.dialogs) << c.name;
    }
}

// An exception outside the handled classes leaves ReportRunFailure again with its type intact, for
// the caller to deal with.
TEST(ReportRunFailureTest, OtherExceptionsAreNotItsToShow) {
    EXPECT_THROW(ReportRunFailure(std::make_exception_ptr(std::bad_alloc())), std::bad_alloc);
}

}  // namespace

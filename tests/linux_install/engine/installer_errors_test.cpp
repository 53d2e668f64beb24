/*
 * Checks the installer's error classes: how a formatted text becomes the description and a log
 * line, how long texts are cut, and which handler catches which class. Formatting logs at once, so
 * a test sets up its log capture before it calls Format. Assertion reports are captured the same
 * way where a second description is set. The last two tests cover a captured output stream shared
 * between copies of an error, and the split between Error and ExitError.
 */
#include "linux_install/engine/installer_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux_install/engine/console_text.h"
#include "linux_install/engine/temp_file.h"
#include "tests/support/assert_capture.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"

namespace {

using test_support::LogCapture;

class InstallerErrorsTest : public ::testing::Test {
protected:
    test_support::FakeDriverScope driver_;
};

TEST_F(InstallerErrorsTest, FormatLogsTheTextAndKeepsItAsTheDescription) {
    LogCapture log(0);  // error lines pass every level
    FatalError error;
    // Null means that nothing has been formatted yet, which differs from an empty description.
    EXPECT_EQ(error.GetDescription(), nullptr);
    error.Format("Unknown component id %s.", "Tollivane");
    EXPECT_STREQ(error.GetDescription(), "Unknown component id Tollivane.");
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Unknown component id Tollivane."});
}

// Outside text is an argument, never the format: a path with printf directives stays as it is.
TEST_F(InstallerErrorsTest, OutsideTextPassesThroughUnchanged) {
    LogCapture log;
    // Used as a format, this path would make printf read arguments that were never passed, and %n
    // would write through one of them.
    const std::string path = "/var/tmp/%s%n%x";
    Error error;
    error.Format("%s", path.c_str());
    EXPECT_EQ(error.GetDescription(), path);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{path});
}

TEST_F(InstallerErrorsTest, LongDescriptionsAreCutButLoggedWhole) {
    struct Case {
        std::string text;
        // Length in bytes of the part that survives, counted from the start of the text.
        size_t kept;
    };
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    // The description holds at most 4095 bytes. After 4094 letters the three-byte euro sign would
    // end at 4097, so it is dropped and 4094 bytes remain. After 4092 letters it ends exactly at
    // 4095 and stays, and only the z is lost.
    const Case cases[] = {
        {std::string(4095, 'a'), 4095},
        {std::string(4096, 'a'), 4095},
        {std::string(10000, 'b'), 4095},
        // A sequence that would end past the limit goes whole.
        {std::string(4094, 'a') + euro, 4094},
        {std::string(4093, 'a') + euro, 4093},
        {std::string(4092, 'a') + euro + "z", 4095},
        {std::string(4093, 'a') + "\xC3\xA9" + "z", 4095},
        {std::string(4094, 'a') + "\xC3\xA9", 4094},
        // Stray continuation bytes are not a sequence to keep whole.
        {std::string(4090, 'a') + std::string(10, '\x80'), 4095},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Error error;
        error.Format("%s", c.text.c_str());
        EXPECT_EQ(std::string(error.GetDescription()), c.text.substr(0, c.kept)) << c.text.size();
        // The limit applies to the description alone; the log receives the full text, even 10000
        // bytes.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.text});
    }
}

TEST_F(InstallerErrorsTest, InternalErrorsNameTheirSourceAndKeepThePrefixWhole) {
    LogCapture log;
    // The file and line passed here become part of the description, in front of the formatted
    // text.
    InternalError short_error("linux_install/engine/installer", 212);
    short_error.Format("Cannot read %s", "install.xml");
    const std::string prefix = "Internal error at linux_install/engine/installer:212: ";
    EXPECT_EQ(std::string(short_error.GetDescription()), prefix + "Cannot read install.xml");
    EXPECT_EQ(short_error.GetFile(), "linux_install/engine/installer");
    EXPECT_EQ(short_error.GetLine(), 212);

    InternalError long_error("linux_install/engine/installer", -7);
    long_error.Format("%s", std::string(5000, 'x').c_str());
    const std::string long_prefix = "Internal error at linux_install/engine/installer:-7: ";
    // The prefix counts towards the 4095 bytes. It is 53 bytes long here, so 4042 of the 5000
    // letters remain.
    EXPECT_EQ(std::string(long_error.GetDescription()),
              long_prefix + std::string(4095 - long_prefix.size(), 'x'));
    // The description is what is logged, as one line.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{short_error.GetDescription(),
                                                        long_error.GetDescription()}));
}

// Setting a description twice is reported as a failed assertion, yet the call still goes through
// and the later text wins.
TEST_F(InstallerErrorsTest, ASecondDescriptionIsReportedAndReplacesTheFirst) {
    test_support::AssertCapture asserts;
    Error error;
    error.Format("first");
    EXPECT_TRUE(asserts.Reports().empty());
    error.Format("second");
    EXPECT_STREQ(error.GetDescription(), "second");
    // The number is part of an exact comparison, so it has to be changed whenever the assertion
    // moves to another line of its source file.
    EXPECT_EQ(asserts.Reports(), std::vector<std::string>{test_support::AssertReport(
                                     "descr == 0", "linux_install/engine/installer_errors", 47)});
}

TEST_F(InstallerErrorsTest, FormatMessageTakesTheCatalogTextAsTheFormat) {
    // Has to run before the capture starts, or its own line would show up in the messages compared
    // below.
    InitTextConverter();  // logs a line of its own
    LogCapture log;
    FatalError error;
    // The first argument selects the catalog text; the rest fill its placeholders in order, here
    // the package and then the missing program.
    error.FormatMessage(510, "veltran-agent", "dkms");
    const std::string text =
        "Cannot install the veltran-agent package because dkms is not installed.";
    EXPECT_EQ(error.GetDescription(), text);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{text});

    // A message without text gives an empty description.
    Error empty;
    empty.FormatMessage(511, "unused");
    // Empty and not null: the error counts as described even though the catalog had nothing to
    // say.
    EXPECT_STREQ(empty.GetDescription(), "");
}

TEST_F(InstallerErrorsTest, TransactionErrorsCarryTheCapturedOutputAndNoText) {
    LogCapture log;
    FILE* output = tmpfile();
    fputs("error: Failed dependencies:\n", output);
    rewind(output);
    // The error keeps the stream pointer itself, as the comparison in the block below shows.
    // Copies share it, which matters because throwing and catching by value can copy an error.
    TransactionError original(output);
    {
        const TransactionError copy = original;
        EXPECT_EQ(copy.GetOutput(), output);
    }
    // The stream outlives the copy and is still open.
    EXPECT_EQ(ReadFileTrimmed(original.GetOutput()), "error: Failed dependencies:\n\n");
    // This class carries its information in the stream alone, so without a call to Format it has
    // no description and writes nothing to the log.
    EXPECT_EQ(original.GetDescription(), nullptr);
    EXPECT_EQ(log.Text(), "");
}

// Which handler receives each class.
TEST_F(InstallerErrorsTest, HandlersForTheBaseCatchTheFamilyButNotExitError) {
    enum Caught { kFatal, kError, kExit, kNone };
    // The parameter takes the exact class of its argument, so the throw does not slice it to a
    // base. Handlers are tried from top to bottom, so kError stands for an Error that is not a
    // FatalError.
    auto catcher = [](auto thrown) {
        try {
            throw thrown;
        } catch (const FatalError&) {
            return kFatal;
        } catch (const Error&) {
            return kError;
        } catch (const ExitError&) {
            return kExit;
        } catch (...) {
            return kNone;
        }
    };
    EXPECT_EQ(catcher(FatalError()), kFatal);
    EXPECT_EQ(catcher(InternalError("f", 1)), kFatal);
    EXPECT_EQ(catcher(NoResourceError()), kFatal);
    EXPECT_EQ(catcher(Error()), kError);
    // A null stream is accepted when the error is only thrown and caught.
    EXPECT_EQ(catcher(TransactionError(nullptr)), kError);
    EXPECT_EQ(catcher(YumError()), kError);
    EXPECT_EQ(catcher(OAuth2Error(401)), kError);
    EXPECT_EQ(catcher(FileError()), kError);
    // Passes both handlers above its own, so code that catches Error does not swallow a request to
    // exit.
    EXPECT_EQ(catcher(ExitError(0)), kExit);
    EXPECT_EQ(OAuth2Error(401).GetHttpStatus(), 401);
    EXPECT_EQ(ExitError(3).GetStatus(), 3);
}

}  // namespace

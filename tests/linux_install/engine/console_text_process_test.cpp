// The console converter is made once per process from the locale and the catalog it finds, so
// these cases run console_text_helper in a locale and with a language catalog of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common/catalog_loading.h"
#include "tests/support/log_capture.h"
#include "tests/support/process_runner.h"
#include "tests/support/program_copy.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::RunOptions;
using test_support::TempDir;

constexpr char kRussianLetters[] =
    "а б в г д е ж з и й к л м н о п р с т у ф х ц ч ш щ ъ ы ь э ю я";
constexpr char kEnglishLetters[] = "a b c d e f g h i j k l m n o p q r s t u v w x y z";

// A copy of the helper whose archive holds the Russian test catalog.
class ConsoleTextProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string russian = test_support::ReadFileOrDie(
            VELTRAN_TEST_BINARY_DIR "/linux_install/engine/ru_console.msg");
        const std::string name = Common::kCatalogFileName;
        program_ = test_support::CopyProgram(dir_, "console_text_helper", "prog",
                                             test_support::BuildZip({{"ru/" + name, russian}}));
    }

    // The helper's answers, one per command, with the log it wrote.
    std::vector<std::string> Run(const std::string& locale, std::vector<std::string> args,
                                 const std::string& locale_path = "") {
        RunOptions options;
        options.set_env["LC_ALL"] = locale;
        options.set_env["LANG"] = "ru_RU.UTF-8";  // chooses the catalog, not the charset
        options.set_env["VELTRAN_TEST_I18N"] = dir_.Join("no-i18n");
        if (!locale_path.empty()) options.set_env["LOCPATH"] = locale_path;
        args.insert(args.begin(), {"log", dir_.Join("log")});
        const test_support::RunResult result = test_support::RunProgram(program_, args, options);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        return test_support::SplitLines(result.out);
    }

    std::vector<std::string> Log() {
        return test_support::LogMessages(test_support::ReadFileOrDie(dir_.Join("log")));
    }

    TempDir dir_;
    std::string program_;
};

TEST_F(ConsoleTextProcessTest, AUtf8LocaleKeepsTheCatalogsLanguage) {
    EXPECT_EQ(Run("C.UTF-8", {"init", "letters", "init"}),
              (std::vector<std::string>{"true", kRussianLetters, "true"}));
    EXPECT_EQ(Log(), std::vector<std::string>{"Default text converter created OK."});
}

TEST_F(ConsoleTextProcessTest, ACharsetWithoutTheLettersSwitchesToEnglish) {
    EXPECT_EQ(Run("C", {"init", "letters"}), (std::vector<std::string>{"true", kEnglishLetters}));
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "Default text converter error. Switching to English.",
                         "English texts are forced. Converter created OK.",
                     }));
}

// ICU does not know ARMSCII-8, so no console converter passes its check.
TEST_F(ConsoleTextProcessTest, ACharsetWithoutConverterFallsBackToUtf8) {
    TempDir locales;
    const auto made = test_support::RunProgram(
        "/usr/bin/localedef", {"-i", "hy_AM", "-f", "ARMSCII-8", locales.Join("hy_AM.ARMSCII-8")});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(Run("hy_AM.ARMSCII-8", {"init", "convert", "é€", "console", "é"}, locales.path()),
              (std::vector<std::string>{"false", "C3A9E282AC", "C3A9"}));
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "Default text converter error. Switching to English.",
                         "Use UTF8 text converter.",
                     }));
}

TEST_F(ConsoleTextProcessTest, ATextTheCharsetCannotHoldIsEmptyAndTriedAgain) {
    EXPECT_EQ(Run("C", {"convert", "caf\xC3\xA9", "convert", "caf\xC3\xA9", "convert", "cafe"}),
              (std::vector<std::string>{"-", "-", "63616665"}));
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "String  conversion failed");
    EXPECT_EQ(log[3], "String  conversion failed");
}

// Wide characters count two columns each; the cut text still fits.
TEST_F(ConsoleTextProcessTest, FittingCountsColumnsInTheLocale) {
    const std::string cjk = "中文中文中文中文中文中文";  // 12 characters, 24 columns
    const std::vector<std::string> lines =
        Run("C.UTF-8", {"fit", "10", cjk, "fit", "30", cjk, "fit", "10", "abcdefghijklmnop"});
    ASSERT_EQ(lines.size(), 3u);
    // Five characters fit ten columns; the last three of them become "...".
    EXPECT_EQ(lines[0],
              "E4B8ADE69687"
              "2E2E2E 7");
    EXPECT_EQ(lines[1].substr(lines[1].find(' ')), " 24");
    EXPECT_EQ(lines[2],
              "61626364656667"
              "2E2E2E 10");
}

}  // namespace

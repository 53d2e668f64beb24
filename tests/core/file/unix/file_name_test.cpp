#include "core/file/unix/file_name.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/helper_steps.h"
#include "tests/support/process_runner.h"

namespace {

using test_support::RunOptions;

// One command of file_name_helper and the line it must answer.
using Step = test_support::HelperStep;

RunOptions InLocale(const std::string& locale) {
    RunOptions options;
    options.set_env["LC_ALL"] = locale;
    return options;
}

void ExpectSteps(const std::vector<Step>& steps, const std::string& locale) {
    test_support::ExpectHelperSteps("file_name_helper", steps, InLocale(locale), locale);
}

// ICU's default charset on Linux is UTF-8 whatever the locale, so both locales convert alike.
const char* const kLocales[] = {"C.UTF-8", "C"};

TEST(FileNameTest, ConvertsUtf8NamesAndCarriesUndecodableBytes) {
    const std::vector<Step> steps = {
        {"to:", "-"},
        {"from:", "-"},
        {"from:61E962", "0061,F8E9,0062"},
        {"to:0061,F8E9,0062", "61E962"},
        {"to:00E9", "C3A9"},
        {"from:C3A9", "00E9"},
        {"to:0061,F8FF,0062", "61FF62"},
        {"to:F87F", "EFA1BF"},
        {"from:EFA1BF", "F87F"},
        {"to:00E9,F8FF,0041,F880", "C3A9FF4180"},
        {"to:D83D,DE00", "F09F9880"},
        {"to:D800", "-"},
        {"to:0061,DC00,0062", "-"},
        // A truncated sequence at the end and an encoded surrogate: every byte is carried.
        {"from:41C3", "0041,F8C3"},
        {"from:EDA080", "F8ED,F8A0,F880"},
        {"to:F8ED,F8A0,F880", "EDA080"},
        // The UTF-8 form of a mapped unit is carried byte by byte, so it never reads like the
        // byte that unit stands for: both names come back unchanged and stay apart.
        {"from:EFA3BF", "F8EF,F8A3,F8BF"},
        {"to:F8EF,F8A3,F8BF", "EFA3BF"},
        {"from:FF", "F8FF"},
        {"to:F8FF", "FF"},
        {"from:EFA280", "F8EF,F8A2,F880"},
        {"from:80", "F880"},
        {"from:61EFA2BF62C3A9", "0061,F8EF,F8A2,F8BF,0062,00E9"},
        // The neighbour above the reserved stretch decodes as a character.
        {"from:EFA480", "F900"},
    };
    for (const char* locale : kLocales) ExpectSteps(steps, locale);
}

TEST(FileNameTest, AsciiAndMappedNamesDoNotOpenTheConverter) {
    const std::vector<Step> steps = {
        {"to:0061,002F,0062", "612F62"},
        {"to:0061,F8FF,0062", "61FF62"},
        {"to:", "-"},
        {"open?", "0"},
        // A name with another character needs the converter.
        {"to:00E9", "C3A9"},
        {"open?", "1"},
        {"to:0061,002F,0062", "612F62"},
        {"to:0061,F8FF,0062", "61FF62"},
    };
    for (const char* locale : kLocales) ExpectSteps(steps, locale);
}

TEST(FileNameTest, ReadingFromTheSystemAlwaysOpensTheConverter) {
    ExpectSteps({{"open?", "0"}, {"from:41", "0041"}, {"open?", "1"}, {"to:0041", "41"}},
                "C.UTF-8");
}

TEST(FileNameTest, OtherCharsets) {
    ExpectSteps(
        {
            {"charset:US-ASCII", "ok"},
            {"from:61E962", "0061,F8E9,0062"},
            {"to:0061,F8E9,0062", "61E962"},
            {"to:00E9", "-"},
            {"to:0061", "61"},
        },
        "C.UTF-8");
    ExpectSteps(
        {
            {"charset:ISO-8859-1", "ok"},
            {"from:61E962", "0061,00E9,0062"},
            {"to:00E9", "E9"},
            {"to:20AC", "-"},
            {"to:F8E9", "E9"},
        },
        "C.UTF-8");
}

TEST(FileNameTest, ConverterThatCannotBeOpenedAbortsTheProcess) {
    int exit_code = 0, signal = 0;
    test_support::RunHelperSteps("file_name_helper",
                                 {{"charset:no-such-charset-x", "ok"}, {"from:41", ""}},
                                 InLocale("C.UTF-8"), &exit_code, &signal);
    EXPECT_EQ(signal, SIGABRT);
}

// Both directions from several threads at once; runs under ThreadSanitizer.
TEST(FileNameTest, ConcurrentConversions) {
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 300; ++i) {
                const std::u16string name = (t % 2 ? u"caf\u00e9-" : u"plain-") +
                                            std::u16string(1, static_cast<char16_t>(u'a' + t));
                const std::string bytes = Common::FileNameToSystem(name.c_str());
                if (Common::FileNameFromSystem(bytes.c_str()) != name) ++failures[t];
                if (Common::FileNameFromSystem("\xff") != u"\uf8ff") ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace

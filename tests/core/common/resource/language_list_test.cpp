/*
 * Follows a language name from the system to the list in use: names are normalized to short codes,
 * the system's language file is asked before LANG, and the first use in a process builds the list
 * with fallback codes. That first use happens once per process, so it is tested in a helper
 * program started anew for each case. The other tests change the list of this process through
 * SetLanguage and watch the registered listeners. List, listeners, LANG and the language file
 * override are shared by the whole process, so the fixtures put them back after each test.
 */
#include "core/common/resource/language_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/common/resource/language_list_detail.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace Common {
namespace {

// The encoding suffix has no effect, and the region survives only where the table keeps it: zh_TW
// (also for HK and MO), en_GB (also for UK) and pt_BR. Other names are cut to two characters
// without a check that they name a language, so POSIX gives PO. Matching is case-sensitive: ZH_HK
// misses the region rule and gives ZH. Fewer than two characters give "".
TEST(LanguageListTest, NormalizeLanguageName) {
    struct Case {
        const char* name;
        const char* code;
    };
    const Case cases[] = {
        {"zh_Hant_TW", "zh_TW"},
        {"zh_HK.UTF-8", "zh_TW"},
        {"zh_MO", "zh_TW"},
        {"zh_TW.Big5", "zh_TW"},
        {"zh_CN.UTF-8", "zh"},
        {"en_UK.UTF-8", "en_GB"},
        {"en_GB", "en_GB"},
        {"en_US.UTF-8", "en"},
        {"pt_BR.UTF-8", "pt_BR"},
        {"pt_PT", "pt"},
        {"POSIX", "PO"},
        {"de", "de"},
        {"x", ""},
        {"", ""},
        {"ZH_HK", "ZH"},
    };
    for (const Case& c : cases) EXPECT_EQ(NormalizeLanguageName(c.name), c.code) << c.name;
    EXPECT_EQ(NormalizeLanguageName(nullptr), "");
}

// Restores the seam and LANG of the test process.
class SystemLanguageTest : public ::testing::Test {
protected:
    // Unset and empty are told apart by `had_lang_`, because GetSystemLanguages answers them
    // differently. The value is copied, as the pointer from getenv may not survive a later setenv.
    void SetUp() override {
        const char* lang = std::getenv("LANG");
        had_lang_ = lang != nullptr;
        if (had_lang_) saved_lang_ = lang;
    }
    void TearDown() override {
        detail::SetSystemLanguageFileForTesting(nullptr);
        if (had_lang_) {
            setenv("LANG", saved_lang_.c_str(), 1);
        } else {
            unsetenv("LANG");
        }
    }
    test_support::TempDir dir_;
    bool had_lang_ = false;
    std::string saved_lang_;
};

// LANG counts only when the file gives nothing. A list holding "" means that a value was found but
// normalizes to nothing, and it still keeps LANG out; an empty list means that neither source had
// a value.
TEST_F(SystemLanguageTest, TheFileComesBeforeLang) {
    struct Case {
        const char* content;  // null: no file
        const char* lang;     // null: unset
        std::vector<std::string> languages;
    };
    // 45 characters in all: a long value must still be read and reduced to its language and
    // region.
    const std::string long_lang = "pt_BR" + std::string(40, 'x');
    const Case cases[] = {
        {"LANG=de_DE.UTF-8\n", "fr_FR.UTF-8", {"de"}},
        {"LANG=\"ru_RU.UTF-8\"\n", nullptr, {"ru"}},
        {"LANG=\"C\"\n", "fr_FR", {""}},  // quotes dropped: one character normalizes to nothing
        {"LANG=zh_HK\n", nullptr, {"zh_TW"}},
        {"LANG=x", "fr_FR", {"fr"}},  // one byte after the name: the file gives nothing
        {"LANG", "fr_FR", {"fr"}},    // too short to reach the value
        {nullptr, "es_ES.UTF-8", {"es"}},
        {nullptr, "", {""}},
        {nullptr, nullptr, {}},
        {nullptr, long_lang.c_str(), {"pt_BR"}},
    };
    const std::string path = dir_.Join("i18n");
    for (const Case& c : cases) {
        if (c.content) {
            dir_.WriteFile("i18n", c.content);
            detail::SetSystemLanguageFileForTesting(path.c_str());
        } else {
            // Points at a missing file instead of clearing the override, which would let the
            // machine's own language file decide the result.
            detail::SetSystemLanguageFileForTesting(dir_.Join("missing").c_str());
        }
        if (c.lang) {
            setenv("LANG", c.lang, 1);
        } else {
            // Removes the value that an earlier case has set.
            unsetenv("LANG");
        }
        EXPECT_EQ(GetSystemLanguages(), c.languages)
            << (c.content ? c.content : "(no file)") << " / " << (c.lang ? c.lang : "(unset)");
        std::remove(path.c_str());
    }
}

// The list built at the first use of a process, with fallback codes.
TEST(LanguageListTest, FirstUseBuildsTheListFromTheSystem) {
    test_support::TempDir dir;
    struct Case {
        const char* lang;  // null: unset
        const char* file;  // null: no file
        const char* list;
    };
    // Region codes are followed by the plain language (zh_TW, then zh), while es is followed by
    // es_ES. A LANG of "C", empty or unset ends in "en". In the last case the file wins over LANG.
    const Case cases[] = {
        {"de_DE.UTF-8", nullptr, "de"},
        {"zh_HK.UTF-8", nullptr, "zh_TW,zh"},
        {"pt_BR.UTF-8", nullptr, "pt_BR,pt"},
        {"es_ES.UTF-8", nullptr, "es,es_ES"},
        {"C", nullptr, "en"},
        {"", nullptr, "en"},
        {nullptr, nullptr, "en"},
        {"de_DE", "LANG=\"zh_TW.UTF-8\"\n", "zh_TW,zh"},
    };
    for (const Case& c : cases) {
        test_support::RunOptions options;
        // The helper reads its language file from this path. It is set even when there is no file,
        // so that the machine's own settings stay out.
        options.set_env["VELTRAN_TEST_I18N"] =
            c.file ? dir.WriteFile("i18n", c.file) : dir.Join("missing");
        if (c.lang) {
            options.set_env["LANG"] = c.lang;
        } else {
            options.unset_env.push_back("LANG");
        }
        // A new process for each case, since the list is built only once in a process.
        const test_support::RunResult result =
            test_support::RunProgram(test_support::HelperPath("language_list_helper"), {}, options);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out, std::string(c.list) + "\n") << (c.lang ? c.lang : "(unset)");
    }
}

// Call log shared by the listeners below, which take no arguments and so have no other place to
// record a call.
std::vector<std::string> g_calls;

void First() { g_calls.push_back("first"); }
void Second() { g_calls.push_back("second"); }
void Inner() { g_calls.push_back("inner"); }
// Runs again on each later change. Inner is registered by then, so adding it again has no effect.
void Outer() {
    g_calls.push_back("outer");
    AddLanguageChangeListener(Inner);  // registered during Outer's first call
}
void Throwing() {
    // Logged before the throw, so the log shows that the call took place.
    g_calls.push_back("throwing");
    throw std::runtime_error("listener failed");
}

// Leaves no listener of this test behind.
class ListenerTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    void TearDown() override {
        // Removes listeners whether or not the test registered them. This comes before
        // SetLanguage, which would otherwise call Throwing and let its exception out of TearDown.
        for (const LanguageChangeListener l : {First, Second, Inner, Outer, Throwing}) {
            RemoveLanguageChangeListener(l);
        }
        SetLanguage("en");
    }
};

TEST_F(ListenerTest, ListenersRunOnEffectiveChangesOnly) {
    // Fixes the starting language, so that the change to "de" below is a real one.
    SetLanguage("en");
    // A new listener is called at once, without waiting for a change.
    AddLanguageChangeListener(First);
    AddLanguageChangeListener(Second);
    AddLanguageChangeListener(First);  // already registered: not called again
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "second"}));

    g_calls.clear();
    EXPECT_TRUE(SetLanguage("de_DE"));
    EXPECT_EQ(GetLanguageList().CopyCodes(), std::vector<std::string>{"de"});
    // Still true, because the name is valid, but the code stays "de" and no listener runs.
    EXPECT_TRUE(SetLanguage("de_DE"));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "second"}));

    // Fallback codes belong to the system language only.
    EXPECT_TRUE(SetLanguage("zh_TW"));
    EXPECT_EQ(GetLanguageList().CopyCodes(), std::vector<std::string>{"zh_TW"});

    g_calls.clear();
    // Names that normalize to nothing are refused, and the list keeps its previous code.
    EXPECT_FALSE(SetLanguage("x"));
    EXPECT_FALSE(SetLanguage(nullptr));
    EXPECT_EQ(GetLanguageList().CopyCodes(), std::vector<std::string>{"zh_TW"});
    RemoveLanguageChangeListener(First);
    EXPECT_TRUE(SetLanguage("fr"));
    EXPECT_EQ(g_calls, std::vector<std::string>{"second"});
}

// Outer is already in the list when its first call adds Inner, which is put in front of it:
// [first, outer] becomes [first, inner, outer]. The first calls are still logged as outer, inner,
// because Outer logs before it registers.
TEST_F(ListenerTest, AListenerAddedDuringAFirstCallRunsBeforeIt) {
    AddLanguageChangeListener(First);
    AddLanguageChangeListener(Outer);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "outer", "inner"}));
    g_calls.clear();
    SetLanguage("it");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "inner", "outer"}));
    // The nesting count is back to 0: a later listener goes to the end.
    AddLanguageChangeListener(Second);
    g_calls.clear();
    SetLanguage("nl");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "inner", "outer", "second"}));
}

TEST_F(ListenerTest, AThrowingFirstCallLeavesTheListenerRegistered) {
    // The exception reaches the caller, yet the registration stands.
    EXPECT_THROW(AddLanguageChangeListener(Throwing), std::runtime_error);
    AddLanguageChangeListener(First);  // appended: the nesting count was restored
    g_calls.clear();
    EXPECT_THROW(SetLanguage("sv"), std::runtime_error);
    // An exception ends the round: First stands behind Throwing and is not called.
    EXPECT_EQ(g_calls, std::vector<std::string>{"throwing"});
    RemoveLanguageChangeListener(Throwing);
    g_calls.clear();
    SetLanguage("fi");
    EXPECT_EQ(g_calls, std::vector<std::string>{"first"});
}

// Atomic, because several threads may run the listener.
std::atomic<int> g_changes{0};
void CountChange() { ++g_changes; }

TEST(LanguageListConcurrencyTest, ChangesAndReadsFromSeveralThreads) {
    SetLanguage("en");
    AddLanguageChangeListener(CountChange);
    std::vector<std::thread> threads;
    for (const char* language : {"de", "fr"}) {
        // The language is captured by value, since the loop variable is gone before the thread
        // ends. Even rounds set "en", odd ones the thread's own language.
        threads.emplace_back([language] {
            for (int i = 0; i < 200; ++i) SetLanguage(i % 2 ? language : "en");
        });
    }
    threads.emplace_back([] {
        // A set language has no fallback codes, so a reader must find exactly one code at any
        // moment, not an empty or half-changed list.
        for (int i = 0; i < 200; ++i) EXPECT_EQ(GetLanguageList().CopyCodes().size(), 1u);
    });
    for (std::thread& thread : threads) thread.join();
    // Registration accounts for the first call, so more than 1 proves a change was reported. The
    // exact number depends on how the threads interleave, as setting the current language again
    // calls nobody.
    EXPECT_GT(g_changes.load(), 1);
    RemoveLanguageChangeListener(CountChange);
}

}  // namespace
}  // namespace Common

// Saves merge with what another tree of the process, or another process, saved meanwhile: one
// case per rule of the merge, each once with two trees and once with two processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "core/common/registry/reg_key.h"
#include "tests/core/common/registry/registry_test_root.h"

namespace {

using Common::RegistryValue;
using Common::RegKey;
using Common::RegValue;
using registry_test::N;

using Change = std::function<void(RegKey&)>;

// Runs two writers against one file and checks what is left after both have saved. Small Change
// functions describe the edits, and a table row pairs one made in memory with one saved by the
// other writer. Run loads the file and applies the first edit, lets SaveTheirs write the second,
// and then releases its own key so that its save has to merge. Dump reads the outcome through a
// newly opened tree. The order matters: if the other writer saved before the load or after the
// release, there would be nothing to merge in the first save.
void Set(RegKey& key, const char16_t* path, const char16_t* name, const char16_t* text) {
    std::unique_ptr<RegKey> target;
    ASSERT_FALSE(key.CreateSubkey(path, target).Failed());
    std::unique_ptr<RegValue> value;
    ASSERT_FALSE(target->CreateValue(name, value).Failed());
    ASSERT_FALSE(value->SetValue(RegistryValue(std::u16string(text))).Failed());
}

// The lambda copies the pointers and not the text, so the arguments must outlive the Change;
// string literals do.
Change SetValue(const char16_t* name, const char16_t* text, const char16_t* path = u"") {
    return [=](RegKey& key) {
        // An empty path sets the value on the given key itself; otherwise Set opens the subkey or
        // creates it if missing.
        if (*path == 0) {
            std::unique_ptr<RegValue> value;
            ASSERT_FALSE(key.CreateValue(name, value).Failed());
            ASSERT_FALSE(value->SetValue(RegistryValue(std::u16string(text))).Failed());
        } else {
            Set(key, path, name, text);
        }
    };
}

Change DeleteValue(const char16_t* name) {
    return [=](RegKey& key) { ASSERT_FALSE(key.DeleteValue(name).Failed()); };
}

// A failed ASSERT returns from its own lambda only, so the second change runs even if the first
// one failed.
Change Both(Change first, Change second) {
    return [=](RegKey& key) {
        first(key);
        second(key);
    };
}

// Every value below `key` as "path=data", depth first in file order.
void Dump(RegKey& key, const std::string& prefix, std::vector<std::string>& out) {
    // Values come before subkeys, so the expected lists end with the entries of the subkeys.
    // std::get throws for data that is not a string, so the files dumped here must hold strings.
    for (auto it = key.EnumValues(); it->IsValid(); it->Next()) {
        std::unique_ptr<RegValue> value = it->Open();
        std::u16string name;
        RegistryValue data;
        EXPECT_FALSE(value->GetName(name).Failed());
        EXPECT_FALSE(value->GetValue(data).Failed());
        out.push_back(prefix + N(name) + "=" + N(std::get<std::u16string>(data)));
    }
    for (auto it = key.EnumKeys(); it->IsValid(); it->Next()) {
        std::unique_ptr<RegKey> sub = it->Open();
        std::u16string name;
        EXPECT_FALSE(sub->GetName(name).Failed());
        // The key name extends the prefix: value "a" with data "a0" below K is listed as "K\a=a0".
        Dump(*sub, prefix + N(name) + "\\", out);
    }
}

struct Row {
    const char* rule;
    Change mine;    // made in memory after the file was loaded
    Change theirs;  // saved by the other writer before mine is saved
    // Compared in order, so the sorting of the saved file is checked along with its contents.
    std::vector<std::string> result;
};

// The parameter chooses the other writer: false for a second tree in this process, true for a
// child process.
class RegistrySaveMergeTest : public ::testing::TestWithParam<bool> {
protected:
    // Opens a mount anew on each call, so two callers do not edit the same tree in memory. Errors
    // of a save are collected in `saves`; a caller that just reads may pass null.
    std::unique_ptr<RegKey> OpenGlobal(std::shared_ptr<Common::RegistrySaveStatus> saves) {
        std::unique_ptr<RegKey> mount = registry_test::OpenMachineMount(std::move(saves));
        std::unique_ptr<RegKey> global;
        EXPECT_FALSE(mount->CreateSubkey(u"Global", global).Failed());
        return global;
    }

    // The other writer: a tree of its own in this process, or another process.
    void SaveTheirs(const Change& theirs) {
        if (!GetParam()) {
            auto saves = std::make_shared<Common::RegistrySaveStatus>();
            // The temporary key is destroyed at the end of this statement, which saves the change
            // before the status is read.
            theirs(*OpenGlobal(saves));
            EXPECT_FALSE(saves->GetError().Failed());
            return;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            auto saves = std::make_shared<Common::RegistrySaveStatus>();
            theirs(*OpenGlobal(saves));
            // The child holds a copy of the parent's unsaved tree. _exit skips its destructors, so
            // that copy is not saved from here. Failed assertions are recorded in the child alone
            // and have to be passed on through the exit status.
            _exit(saves->GetError().Failed() || ::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        // Waiting makes sure that the other process has finished its save before the parent
        // releases its own key.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::vector<std::string> Run(const Row& row) {
        // Rewritten for every row, so no row depends on what an earlier one saved.
        system_.dir().WriteFile(
            "Global.config",
            "<registry name=\"Global\"><value name=\"X\" type=\"TString\">\"x0\"</value>"
            "<value name=\"Y\" type=\"TString\">\"y0\"</value><key name=\"K\"><value name=\"a\" "
            "type=\"TString\">\"a0\"</value></key></registry>");
        auto saves = std::make_shared<Common::RegistrySaveStatus>();
        {
            // The inner scope ends after SaveTheirs, and releasing `mine` there triggers the
            // merging save. For X changed on both sides, memory holds "mine", the file by then
            // holds "theirs", and the merge writes "mine".
            std::unique_ptr<RegKey> mine = OpenGlobal(saves);
            row.mine(*mine);
            SaveTheirs(row.theirs);
        }
        // The status is complete only once `mine` is gone, hence the check outside the scope.
        EXPECT_FALSE(saves->GetError().Failed()) << row.rule;
        std::vector<std::string> values;
        Dump(*OpenGlobal(nullptr), "", values);
        return values;
    }

    registry_test::SystemDirectory system_;
};

TEST_P(RegistrySaveMergeTest, EveryRuleOfTheMerge) {
    const Change nothing = [](RegKey&) {};
    // Rows about a change of the other writer still edit Y in memory, so that this side has
    // something to save. That is how an untouched X returns to "x0" over "theirs": the version in
    // memory wins even when unchanged.
    const Row kRows[] = {
        {"added in memory",
         SetValue(u"N", u"mine"),
         nothing,
         {"N=mine", "X=x0", "Y=y0", "K\\a=a0"}},
        {"added by the other",
         SetValue(u"Y", u"mine"),
         SetValue(u"Z", u"theirs"),
         {"X=x0", "Y=mine", "Z=theirs", "K\\a=a0"}},
        {"deleted in memory, changed by the other",
         DeleteValue(u"X"),
         SetValue(u"X", u"theirs"),
         {"Y=y0", "K\\a=a0"}},
        {"changed in memory, deleted by the other",
         SetValue(u"X", u"mine"),
         DeleteValue(u"X"),
         {"Y=y0", "K\\a=a0"}},
        {"changed on both sides",
         SetValue(u"X", u"mine"),
         SetValue(u"X", u"theirs"),
         {"X=mine", "Y=y0", "K\\a=a0"}},
        {"unchanged in memory, changed by the other",
         SetValue(u"Y", u"mine"),
         SetValue(u"X", u"theirs"),
         {"X=x0", "Y=mine", "K\\a=a0"}},
        {"deleted on both sides", DeleteValue(u"X"), DeleteValue(u"X"), {"Y=y0", "K\\a=a0"}},
        {"added on both sides, spelt differently",
         SetValue(u"port", u"mine"),
         SetValue(u"PORT", u"theirs"),
         {"X=x0", "Y=y0", "port=mine", "K\\a=a0"}},
        {"a key changed on both sides",
         SetValue(u"m", u"mine", u"K"),
         SetValue(u"n", u"theirs", u"K"),
         {"X=x0", "Y=y0", "K\\a=a0", "K\\m=mine", "K\\n=theirs"}},
        {"a key added on both sides",
         Both(SetValue(u"m", u"mine", u"New"), SetValue(u"v", u"mine", u"New")),
         Both(SetValue(u"n", u"theirs", u"New"), SetValue(u"v", u"theirs", u"New")),
         {"X=x0", "Y=y0", "K\\a=a0", "New\\m=mine", "New\\n=theirs", "New\\v=mine"}},
        {"a key deleted in memory, changed by the other",
         [](RegKey& key) { ASSERT_FALSE(key.DeleteSubkey(u"K").Failed()); },
         SetValue(u"b", u"theirs", u"K"),
         {"X=x0", "Y=y0"}},
    };
    for (const Row& row : kRows) EXPECT_EQ(Run(row), row.result) << row.rule;
}

INSTANTIATE_TEST_SUITE_P(Writers, RegistrySaveMergeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The names become part of the test names, so they must be unique and
                             // free of spaces and punctuation.
                             return info.param ? "AnotherProcess" : "AnotherTree";
                         });

}  // namespace

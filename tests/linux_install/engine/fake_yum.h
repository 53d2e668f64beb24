// A stand-in for yum, first on PATH while it lives (Debian has no yum): it refuses to run in
// any locale but C, and answers each argument list the test gave it with recorded output, an
// exit status and optionally more bash (sleeping, killing itself). Other argument lists exit
// with 1 and no output.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/fake_programs.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace test_support {

class FakeYum {
public:
    FakeYum() {
        path_.Set(fakes_.PathFirst(getenv("PATH")).c_str());
        Write();
    }

    // `arguments`: the words yum is called with, joined by blanks.
    void Reply(const std::string& arguments, const std::string& output, int status = 0,
               const std::string& then = "") {
        const std::string file = dir_.WriteFile("reply" + std::to_string(replies_.size()), output);
        replies_[arguments] =
            "cat " + Quote(file) + "\n" + then + "\nexit " + std::to_string(status);
        Write();
    }

    // The argument vectors of every call, without "$0".
    std::vector<std::vector<std::string>> Calls() const {
        std::vector<std::vector<std::string>> calls = fakes_.Calls("yum");
        for (auto& call : calls) call.erase(call.begin());
        return calls;
    }

    const FakeProgramFolder& folder() const { return fakes_; }

private:
    static std::string Quote(const std::string& text) {
        std::string out = "'";
        for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }

    void Write() {
        std::string body =
            "[ \"$LANG\" = C ] || { echo \"yum: the locale is '$LANG'\"; exit 90; }\n"
            "case \"$*\" in\n";
        for (const auto& [arguments, reply] : replies_)
            body += Quote(arguments) + ")\n" + reply + "\n;;\n";
        body += "esac\nexit 1";
        fakes_.Add("yum", body);
    }

    TempDir dir_;
    FakeProgramFolder fakes_{dir_.Join("bin")};
    ScopedEnv path_{"PATH"};
    std::map<std::string, std::string> replies_;
};

}  // namespace test_support

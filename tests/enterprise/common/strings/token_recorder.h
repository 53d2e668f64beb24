// A token-analyzer receiver for tests: records every call as one line (B, T<token>, X<piece>,
// E).
#pragma once

#include <string>
#include <vector>

#include "enterprise/common/strings/token_analyzer.h"

namespace test_support {

class TokenRecorder : public Core::TokenAnalyzer {
public:
    void Begin() override { calls.push_back(u"B"); }
    void OnToken(const std::u16string& token) override { calls.push_back(u"T" + token); }
    void OnText(const std::u16string& piece) override { calls.push_back(u"X" + piece); }
    void End() override { calls.push_back(u"E"); }

    std::vector<std::u16string> calls;
};

}  // namespace test_support

// Core::ExpressionWriter: a token-analyzer receiver that keeps only the text pieces.
#pragma once

#include <string>

#include "enterprise/common/strings/token_analyzer.h"

namespace Core {

template <class OutputIterator>
class ExpressionWriter : public TokenAnalyzer {
public:
    explicit ExpressionWriter(OutputIterator output) : output_(output) {}

    void Begin() override {}
    void OnToken(const std::u16string&) override {}
    void OnText(const std::u16string& piece) override {
        *output_ = piece;
        ++output_;
    }
    void End() override {}

private:
    OutputIterator output_;
};

}  // namespace Core

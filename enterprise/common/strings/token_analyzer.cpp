/*
 * Drives one analysis: a TokenParser finds tokens in the text and reports them to a
 * StatefulAnalyzer, which hands them to a state object, which in turn calls the receiver. Without
 * an escape the raw state passes everything straight on. With one, the escape-aware state holds
 * text back until it knows that a token really splits. The state also supplies the token set for
 * the parser, so it must exist before the parser is built.
 */
#include "enterprise/common/strings/token_analyzer.h"

#include <memory>
#include <utility>

#include "enterprise/common/strings/token_parser.h"

namespace Core {

namespace {

// Forwards every call to a target it does not own.
class TokenAnalyzerDelegate : public virtual TokenAnalyzer {
public:
    explicit TokenAnalyzerDelegate(TokenAnalyzer& target) : target_(target) {}

    void Begin() override { target_.Begin(); }
    void OnToken(const std::u16string& token) override { target_.OnToken(token); }
    void OnText(const std::u16string& piece) override { target_.OnText(piece); }
    void End() override { target_.End(); }

protected:
    // Held by reference, so the target must outlive this object.
    TokenAnalyzer& target_;
};

// A state of the analysis: it also names the tokens the parser must look for.
class TokenAnalyzerState : public virtual TokenAnalyzer {
public:
    virtual TokenSet GetTokens() const = 0;
};

// Joins both bases over one virtual TokenAnalyzer, so the forwarding methods of
// TokenAnalyzerDelegate implement what TokenAnalyzerState leaves abstract.
class AnalyzerRawState : public TokenAnalyzerState, public TokenAnalyzerDelegate {
public:
    AnalyzerRawState(const TokenSet& tokens, TokenAnalyzer& target)
        : TokenAnalyzerDelegate(target), tokens_(tokens) {}

    TokenSet GetTokens() const override { return tokens_; }

protected:
    TokenSet tokens_;
};

// Collects text and escaped tokens until an unescaped token ends the piece.
class EscapementAwareState : public AnalyzerRawState {
public:
    EscapementAwareState(const TokenSet& tokens, const std::u16string& escape,
                         TokenAnalyzer& target)
        : AnalyzerRawState(tokens, target), escape_(escape) {}

    void OnText(const std::u16string& piece) override {
        // The parser reports an empty piece between adjacent tokens. It must not reset
        // escape_pending_, or the token right after an escape would split.
        if (piece.empty()) return;
        pending_ += piece;
        escape_pending_ = false;
    }

    // With "," as token and "!" as escape, "a!,b,c" gathers "a!,b" in pending_, sends it at the
    // second comma, and leaves "c" for End. The escape is compared first, so it never splits, even
    // if it is in the token set as well.
    void OnToken(const std::u16string& token) override {
        last_token_ = token;
        if (token == escape_) {
            // An escape after an escape is plain text.
            pending_ += token;
            escape_pending_ = !escape_pending_;
        } else if (escape_pending_) {
            pending_ += token;
            escape_pending_ = false;
        } else {
            target_.OnText(pending_);
            pending_.clear();
            target_.OnToken(token);
        }
    }

    void End() override {
        // Text that ends in a splitting token still gets its final empty piece, as in the raw
        // state: "a," gives "a", "," and "". An empty text has seen no token and gives no piece
        // here.
        if (!pending_.empty() || !last_token_.empty()) target_.OnText(pending_);
        target_.End();
    }

    TokenSet GetTokens() const override {
        TokenSet tokens = tokens_;
        // The parser must report the escape too, or OnToken could not see it.
        tokens.insert(escape_);
        return tokens;
    }

private:
    std::u16string escape_;
    std::u16string pending_;
    // True while the last thing added to pending_ is an escape that has not yet been used up.
    bool escape_pending_ = false;
    std::u16string last_token_;  // tokens are never empty: empty means none seen yet
};

// Passes everything to the current state, which it owns.
class StatefulAnalyzer : public TokenAnalyzerDelegate {
public:
    // The base takes its reference before state_ takes ownership. Moving the pointer does not move
    // the object, so target_ stays valid.
    explicit StatefulAnalyzer(std::unique_ptr<TokenAnalyzerState> state)
        : TokenAnalyzerDelegate(*state), state_(std::move(state)) {}

    TokenSet GetTokens() const { return state_->GetTokens(); }

private:
    std::unique_ptr<TokenAnalyzerState> state_;
};

}  // namespace

void AnalyzeTokens(const std::u16string& text, const TokenSet& tokens, const std::u16string& escape,
                   TokenAnalyzer& receiver) {
    std::unique_ptr<TokenAnalyzerState> state;
    if (escape.empty()) {
        state = std::make_unique<AnalyzerRawState>(tokens, receiver);
    } else {
        state = std::make_unique<EscapementAwareState>(tokens, escape, receiver);
    }
    StatefulAnalyzer analyzer(std::move(state));
    analyzer.Begin();
    const TokenSet parser_tokens = analyzer.GetTokens();
    // TokenParser refuses an empty set, so this case bypasses it. It arises only without an
    // escape, because the escape-aware set holds at least the escape.
    if (parser_tokens.empty()) {
        analyzer.OnText(text);
    } else {
        TokenParser parser(text, parser_tokens, analyzer);
        // Each call does its work through the receiver, so the loop body stays empty.
        while (parser.Next()) {
        }
    }
    analyzer.End();
}

}  // namespace Core

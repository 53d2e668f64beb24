#include <unicode/brkiter.h>

#include <utility>

#include "processor/break_iterator_kinds.h"

namespace Processor {
namespace detail {

namespace {

class ICUBreakIterator : public BreakIterator {
public:
    explicit ICUBreakIterator(std::unique_ptr<icu::BreakIterator> iterator)
        : iterator_(std::move(iterator)) {}

    // Once the position is ICU's end marker, the iterator stays there.
    void Previous() override {
        if (position_ != icu::BreakIterator::DONE) position_ = iterator_->previous();
    }
    void Next() override {
        if (position_ != icu::BreakIterator::DONE) position_ = iterator_->next();
    }
    bool IsValid() const override { return position_ != icu::BreakIterator::DONE; }
    // ICU keeps a reference to the text it walks: it is given the iterator's own copy.
    void SetText(const String& text) override {
        text_ = text;
        iterator_->setText(text_);
        position_ = 0;
    }
    int32_t Current() const override { return position_; }

private:
    std::unique_ptr<icu::BreakIterator> iterator_;
    String text_;
    int32_t position_ = 0;
};

}  // namespace

std::unique_ptr<BreakIterator> CreateIcuBreakIterator(int32_t kind) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        kind == kLineBreakIterator ? icu::BreakIterator::createLineInstance(icu::Locale(), status)
                                   : icu::BreakIterator::createWordInstance(icu::Locale(), status));
    if (iterator == nullptr || U_FAILURE(status)) return nullptr;
    return std::make_unique<ICUBreakIterator>(std::move(iterator));
}

}  // namespace detail
}  // namespace Processor

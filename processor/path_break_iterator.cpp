/*
 * Walks a path forward from one "/" to the next, with the start and the end of the text as stops
 * too. For "a/bc/d" the positions are 0, 1, 4 and 6; one more step gives 7, which is past the end
 * and no longer valid. Empty text is invalid from the start.
 */
#include "core/common/safe_assert.h"
#include "processor/break_iterator_kinds.h"

namespace Processor {
namespace detail {

namespace {

constexpr char kSourceFile[] = "processor/path_break_iterator";

// Visits 0, every "/" after it and the text's length; a backslash is no separator.
class PathBreakIterator : public BreakIterator {
public:
    void Previous() override { Common::SafeAssert("false", kSourceFile, 47); }
    void Next() override {
        const int32_t length = text_.length();
        if (position_ > length) return;
        // Stepping off the current position first keeps the search from finding the same "/"
        // again.
        ++position_;
        if (position_ >= length) return;
        if (text_.charAt(position_) == u'/') return;
        const int32_t separator = text_.indexOf(u'/', position_);
        position_ = separator < 0 ? length : separator;
    }
    bool IsValid() const override { return !text_.isEmpty() && position_ <= text_.length(); }
    void SetText(const String& text) override {
        text_ = text;
        position_ = 0;
    }
    int32_t Current() const override { return position_; }

private:
    String text_;
    int32_t position_ = 0;
};

}  // namespace

std::unique_ptr<BreakIterator> CreatePathBreakIterator() {
    return std::make_unique<PathBreakIterator>();
}

}  // namespace detail
}  // namespace Processor

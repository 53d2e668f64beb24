/*
 * Picks one text from a list such as "0#none|1#one|1<many" by comparing a value with the limit of
 * each entry. Format turns away values that cannot be compared, and SelectEntry then tries the
 * entries in order through Select until one gives text. The entries are split by ReadEntries once
 * and kept under their option text. Limits stay strings, so a bad one is reported at each use.
 */
#include <cstdint>
#include <string>
#include <variant>

#include "core/common/safe_assert.h"
#include "text_format/option_readers.h"
#include "text_format/subformats.h"

namespace TextFormat {

namespace {

constexpr char kSourceFile[] = "text_format/choice_subformat";
constexpr char16_t kQuoteMark = u'\uF800';
constexpr char16_t kLessOrEqualSign = u'\u2264';

// A NaN gets kNone, which no relation sign accepts, so it selects nothing.
enum class Order { kLess, kEqual, kGreater, kNone };

// Where the value lies against the limit (kNone: a NaN).
Order Compare(const Value& value, int64_t limit) {
    const auto order = [](auto left, auto right) {
        return left < right    ? Order::kLess
               : left == right ? Order::kEqual
               : left > right  ? Order::kGreater
                               : Order::kNone;
    };
    switch (value.index()) {
        case kDoubleValue:
            // The limit is converted rather than the value, so 0.5 lies above 0 instead of being
            // cut down to it.
            return order(std::get<double>(value), static_cast<double>(limit));
        case kSignedValue:
            return order(std::get<int64_t>(value), limit);
        case kUnsignedValue: {
            const uint64_t number = std::get<uint64_t>(value);
            // Without this test the cast below would turn 2^63 into a negative number and place it
            // under the limits.
            if (number > static_cast<uint64_t>(INT64_MAX)) return Order::kGreater;
            return order(static_cast<int64_t>(number), limit);
        }
        default:
            // Strings count by their length in UTF-16 units: "abc" compares as 3. Format must have
            // refused the later kinds, since std::get throws for them.
            return order(static_cast<int64_t>(std::get<std::u16string>(value).size()), limit);
    }
}

}  // namespace

void ChoiceSubformat::Format(std::u16string& out, const Value& value, const Segments& segments) {
    // Relies on the order of the kinds in Value: numbers and strings come up to kStringValue, the
    // others after it.
    if (value.index() > kStringValue) {
        Common::SafeAssert("false", kSourceFile, 46);
        return;
    }
    SelectEntry(out, value, segments[SEGMENT_STYLE]);
}

void ChoiceSubformat::Select(std::u16string& out, const Value& value, const std::u16string& limit,
                             const std::u16string& relation, const std::u16string& text) {
    int64_t number = 0;
    if (!ReadSigned64(limit, number)) {
        Common::SafeAssert("false", kSourceFile, 56);
        return;
    }
    const Order order = Compare(value, number);
    // One sign that holds is enough, and the return keeps the text from being added twice.
    for (const char16_t sign : relation) {
        bool holds = false;
        if (sign == u'#' || sign == kLessOrEqualSign) {
            holds = order == Order::kEqual;
        } else if (sign == u'<') {
            // The limit stands on the left, so "1<many" means 1 < value and holds for 7.
            holds = order == Order::kGreater;
        } else if (sign == u'>') {
            holds = order == Order::kLess;
        } else {
            Common::SafeAssert("false", kSourceFile, 69);
        }
        if (holds) {
            out += text;
            return;
        }
    }
}

// Each entry moves from limit to relation to text: "5>#small" splits into "5", ">#" and "small".
// Even empty options give one entry, which SelectEntry needs for its call to back().
void ChoiceSubformat::ReadEntries(const std::u16string& options, std::vector<Entry>& entries) {
    entries.emplace_back();
    std::u16string* parts = entries.back().parts;
    int part = kLimit;
    bool quoted = false;
    const size_t size = options.size();
    for (size_t i = 0; i < size; ++i) {
        const char16_t c = options[i];
        if (c != kQuoteMark && (quoted || (part == kText && c != u'|'))) {
            // Quoted text, or an entry's text up to a quote mark or "|", is copied as it is.
            size_t end = i + 1;
            while (end < size && options[end] != kQuoteMark && (quoted || options[end] != u'|'))
                ++end;
            parts[part].append(options, i, end - i);
            // The loop's own increment then lands on the unit that ended the run.
            i = end - 1;
        } else if (c == kQuoteMark) {
            quoted = !quoted;
            // A quote mark after the relation begins the text, so signs inside the quotes are not
            // read as relations.
            if (part == kRelation) part = kText;
        } else if (c == u' ') {
            // Blanks around the limit are dropped, but one after the relation belongs to the text:
            // " 1 # spaced " gives " spaced ".
            if (part != kLimit) parts[part = kText] += c;
        } else if (c == u'<') {
            // Counts as a relation only directly after the limit; after another sign it starts the
            // text.
            part = part == kLimit ? kRelation : kText;
            parts[part] += c;
        } else if (c == u'#' || c == u'>' || c == kLessOrEqualSign) {
            if (part != kText) part = kRelation;
            parts[part] += c;
        } else if (c == u'|' && part != kLimit) {
            entries.emplace_back();
            // Adding an entry may move the vector's storage, so the pointer has to be taken again.
            parts = entries.back().parts;
            part = kLimit;
        } else {
            if (part == kRelation) part = kText;
            parts[part] += c;
        }
    }
}

void ChoiceSubformat::SelectEntry(std::u16string& out, const Value& value,
                                  const std::u16string& options) {
    auto known = entries_.find(options);
    if (known == entries_.end()) {
        // Bounds the memory by dropping everything at once; dropped options are simply read again
        // when next used.
        if (entries_.size() >= kKeptOptions) entries_.clear();
        known = entries_.emplace(options, std::vector<Entry>()).first;
        ReadEntries(options, known->second);
    }
    const std::vector<Entry>& entries = known->second;
    // An entry before the last gives its text only when it holds and has text.
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        selected_.clear();
        const std::u16string(&parts)[3] = entries[i].parts;
        Select(selected_, value, parts[kLimit], parts[kRelation], parts[kText]);
        if (!selected_.empty()) {
            out += selected_;
            return;
        }
    }
    const std::u16string(&last)[3] = entries.back().parts;
    // Nothing follows the last entry, so it can write straight to the output even if its text is
    // empty.
    Select(out, value, last[kLimit], last[kRelation], last[kText]);
}

}  // namespace TextFormat

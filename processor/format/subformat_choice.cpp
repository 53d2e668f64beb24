/*
 * Picks one text out of an options string by testing a value against the limit of each entry.
 * Format goes through ReadOptions to Entries, which returns a cached list or has Read parse the
 * options, and SelectFrom then runs the virtual Select on the entries until one is taken.
 * EntriesOf and MarkedEntriesOf use the same Read but fill a list of the caller's, past the cache.
 * The cache slots and the number format for limits change during calls without a lock, so calls on
 * one object must not overlap.
 */
#include "processor/format/subformat_choice.h"

#include <cmath>
#include <memory>

#include "core/common/safe_assert.h"

namespace Processor {

namespace {

constexpr char kSourceFile[] = "processor/format/subformat_choice";
constexpr UChar kLessOrEqual = u'\u2264';

enum Part { kLimit = 0, kRelation = 1, kText = 2 };

// A limit of plain ASCII digits, read without ICU: every locale's parser reads it the same.
bool ReadPlainDigits(std::u16string_view limit, double* value) {
    // Fifteen digits stay below 2^53, so the number built in the double is exact; an empty or
    // longer limit is left to the number format.
    if (limit.empty() || limit.size() > 15) return false;
    double number = 0;
    for (const char16_t c : limit) {
        if (c < u'0' || c > u'9') return false;
        number = number * 10 + (c - u'0');
    }
    *value = number;
    return true;
}

// Has to name each unit that has a branch of its own in Read: one left out would be swallowed
// there by a run of plain units.
bool IsOptionMark(UChar c) {
    return c == kPlaceholderQuote || c == u' ' || c == u'<' || c == u'#' || c == u'>' ||
           c == kLessOrEqual || c == u'|';
}

}  // namespace

int32_t SubformatChoice::Format(const Variant& value, String& out, const Segments& segments) {
    return ReadOptions(value, out, segments[SEGMENT_STYLE]);
}

int32_t SubformatChoice::ReadOptions(const Variant& value, String& out, const String& options) {
    return SelectFrom(value, out, Entries(options));
}

int32_t SubformatChoice::SelectFrom(const Variant& value, String& out,
                                    const std::vector<Entry>& entries) {
    int32_t taken = 0;
    for (const Entry& entry : entries) {
        // Order decides: for 7, "0<some|5<many" gives "some", as 0 < 7 already holds. The call is
        // virtual, so SubformatConcord brings its own test.
        taken = Select(value, out, entry.limit, entry.relation, entry.text);
        if (taken != 0) break;
    }
    return taken;
}

std::vector<SubformatChoice::Entry> SubformatChoice::EntriesOf(const String& options,
                                                               int32_t length, bool complete_only) {
    std::vector<Entry> entries;
    Read(options, length, complete_only, entries, 0);
    return entries;
}

bool SubformatChoice::MarkedEntriesOf(const String& options, UChar mark,
                                      std::vector<Entry>& entries) {
    return Read(options, options.length(), false, entries, mark);
}

const std::vector<SubformatChoice::Entry>& SubformatChoice::Entries(const String& options) {
    for (const ReadEntries& read : read_) {
        // A full read leaves at least one entry, even for empty options, so an empty list marks a
        // slot that is not filled yet.
        if (!read.entries.empty() && read.options == options) return read.entries;
    }
    // Slots are refilled in turn, whichever was hit last, and a refill changes the list behind a
    // reference returned earlier.
    ReadEntries& slot = read_[nextRead_];
    nextRead_ = (nextRead_ + 1) % read_.size();
    slot.options = options;
    slot.entries.clear();
    Read(options, options.length(), false, slot.entries, 0);
    return slot.entries;
}

// `part` names the piece being filled; it moves from limit to relation to text and goes back only
// in `finish`. "1#one|1<many" gives {1, "#", "one"} and {1, "<", "many"}.
bool SubformatChoice::Read(const String& options, int32_t length, bool complete_only,
                           std::vector<Entry>& entries, UChar mark) {
    std::u16string parts[3];
    int part = kLimit;
    bool quoted = false;
    bool mark_in_limit = false;
    const auto finish = [&] {
        if (mark != 0 && parts[kLimit].find(mark) != std::u16string::npos) mark_in_limit = true;
        entries.push_back({ReadLimit(parts[kLimit]), parts[kRelation], parts[kText]});
        for (std::u16string& p : parts) p.clear();
        part = kLimit;
    };
    const UChar* units = options.getBuffer();
    for (int32_t i = 0; i < length; ++i) {
        const UChar c = units[i];
        if (c == kPlaceholderQuote) {
            quoted = !quoted;
            // Quoted units never belong to a relation, so the quote mark ends it: after "1#", a
            // quoted "#x" is text.
            if (part == kRelation) part = kText;
        } else if (quoted) {
            parts[part].push_back(c);
        } else if (c == u' ') {
            // Blanks in a limit are dropped, so "1 0#ten" has the limit 10; after a relation the
            // first blank begins the text and is kept.
            if (part != kLimit) {
                part = kText;
                parts[kText].push_back(c);
            }
        } else if (c == u'<') {
            // Opens a relation only straight after the limit: "1<#a" has the relation "<#", but in
            // "1#<a" the "<" is already text.
            part = part == kLimit ? kRelation : kText;
            parts[part].push_back(c);
        } else if (c == u'#' || c == u'>' || c == kLessOrEqual) {
            if (part != kText) part = kRelation;
            parts[part].push_back(c);
        } else if (c == u'|') {
            // Without a relation there is no entry to end yet, so the "|" stays in the limit.
            if (part == kLimit) {
                parts[kLimit].push_back(c);
            } else {
                finish();
            }
        } else {
            // A run of units without a meaning goes to the part at once.
            int32_t end = i + 1;
            while (end < length && !IsOptionMark(units[end])) ++end;
            if (part == kRelation) part = kText;
            parts[part].append(units + i, static_cast<size_t>(end - i));
            // The loop's own increment then steps to `end`, the first unit after the run.
            i = end - 1;
        }
    }
    // The last entry, whatever has been read of it.
    if (!complete_only) finish();
    return !mark_in_limit;
}

int32_t SubformatChoice::Select(const Variant& value, String& out, double limit,
                                std::u16string_view relation, std::u16string_view text) {
    const double number = ValueAsNumber(value);
    // One unit that holds is enough: "1<#many" takes 1 through "#" and 2 through "<". An entry
    // without a relation is never taken here.
    for (const char16_t c : relation) {
        bool holds = false;
        switch (c) {
            case u'#':
            case kLessOrEqual:
                holds = number == limit;
                break;
            case u'<':
                holds = limit < number;
                break;
            case u'>':
                holds = limit > number;
                break;
            default:
                Common::SafeAssert("false", kSourceFile, __LINE__);
                break;
        }
        if (holds) {
            out.append(text.data(), static_cast<int32_t>(text.size()));
            return out.length();
        }
    }
    return 0;
}

double SubformatChoice::ReadLimit(std::u16string_view limit) {
    double value = 0;
    if (ReadPlainDigits(limit, &value)) return value;
    if (limits_ == nullptr) limits_ = CreateNumberFormat(kLocaleNumberFormat);
    int32_t taken = 0;
    value = limits_->Parse(String(limit.data(), static_cast<int32_t>(limit.size())), &taken);
    // A limit that does not read or is not finite counts as 0; others lose their fraction, so 2.7
    // becomes 2 and -2.7 becomes -2.
    return taken == 0 || !std::isfinite(value) ? 0 : std::trunc(value);
}

// The tags must match the cases of ValueAsNumber: one accepted here but missing there would end in
// its assertion.
bool SubformatChoice::IsComparable(const Variant& value) {
    switch (value.GetTag()) {
        case Variant::TDate:
        case Variant::TDouble:
        case Variant::TLong:
        case Variant::TLong64:
        case Variant::TULong:
        case Variant::TULong64:
        case Variant::TBool:
        case Variant::TString:
            return true;
        default:
            return false;
    }
}

double SubformatChoice::ValueAsNumber(const Variant& value) {
    switch (value.GetTag()) {
        case Variant::TDate:
        case Variant::TDouble:
            return value.GetDouble();
        case Variant::TLong:
        case Variant::TLong64:
            return static_cast<double>(value.GetInt64());
        case Variant::TULong:
        case Variant::TULong64:
            return static_cast<double>(value.GetUInt64());
        case Variant::TBool:
            return value.GetBool() ? 1 : 0;
        case Variant::TString:
            // Counts UTF-16 units, so a character outside the basic plane counts as two.
            return value.GetString().length();
        default:
            Common::SafeAssert("false", kSourceFile, __LINE__);
            return 0;
    }
}

std::unique_ptr<SubformatBase> CreateSubformatChoice() {
    return std::make_unique<SubformatChoice>();
}

}  // namespace Processor

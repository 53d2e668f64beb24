// Processor::SubformatChoice: "choice", a text chosen by comparing the value with the limits of
// a list of entries "limit relation text" separated by "|" (as "0#none|1#one|1<many").
// Processor::SubformatConcord derives from it to choose among plural forms.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "processor/format/subformat.h"
#include "processor/number_format.h"

namespace Processor {

class SubformatChoice : public SubformatBase {
public:
    struct Entry {
        double limit;
        std::u16string relation;
        std::u16string text;
    };

    int32_t Format(const Variant& value, String& out, const Segments& segments) override;
    // The entry test: appends `text` when the entry holds for `value`; returns the length of
    // `out` then, else 0. The entry is taken when the result is not 0. `limit` is the entry's
    // limit as ReadLimit reads it.
    virtual int32_t Select(const Variant& value, String& out, double limit,
                           std::u16string_view relation, std::u16string_view text);

    // The entries of the first `length` units of `options` as Format reads them; with
    // `complete_only`, those that a "|" ends, which Format reads so whatever follows. Reading
    // is left to right and the first entry taken wins, so when one of those is taken the rest
    // of the options does not matter.
    std::vector<Entry> EntriesOf(const String& options, int32_t length, bool complete_only);
    // All entries of options in which `mark` (no option mark) stands for a text put in later:
    // false when a mark stands in a limit, whose value the text would change.
    bool MarkedEntriesOf(const String& options, UChar mark, std::vector<Entry>& entries);
    // True when the entries compare `value` without an assertion report (a number, a bool or a
    // string).
    static bool IsComparable(const Variant& value);
    // Tests `entries` in turn until one is taken, as Format does; returns the last test's
    // result.
    int32_t SelectFrom(const Variant& value, String& out, const std::vector<Entry>& entries);

protected:
    // Tests the entries of `options` in turn until one is taken; returns the last test's result.
    int32_t ReadOptions(const Variant& value, String& out, const String& options);
    // The limit read with the locale number format and cut toward zero; 0 when it does not read.
    double ReadLimit(std::u16string_view limit);
    // The value as the entries compare it: numbers as they are, a bool as 0 or 1, a string by
    // its length; another tag is an assertion and 0.
    static double ValueAsNumber(const Variant& value);

private:
    // The entries of an options text, read once: reading depends on the text alone.
    struct ReadEntries {
        String options;
        std::vector<Entry> entries;
    };

    const std::vector<Entry>& Entries(const String& options);
    // All entries of the first `length` units, or with `complete_only` those that a "|" ends;
    // false when `mark` (0: none) stands in a limit.
    bool Read(const String& options, int32_t length, bool complete_only,
              std::vector<Entry>& entries, UChar mark);

    std::unique_ptr<NumberFormat> limits_;  // made on first use
    // The options read last: a placeholder's options change only with its nested ones.
    std::array<ReadEntries, 32> read_;
    size_t nextRead_ = 0;
};

}  // namespace Processor

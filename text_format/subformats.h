// The subformats that the TextFormat formatter holds as members. Each accepts some kinds of
// value; any other kind is reported and renders nothing (the concord goes on with form 0).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/common/time/time_format.h"
#include "text_format/error_format.h"
#include "text_format/number_format.h"
#include "text_format/size_format.h"
#include "text_format/subformat.h"
#include "text_format/time_span_format.h"
#include "text_format/value.h"

namespace TextFormat {

// A placeholder with an index only: every kind of value.
class SimpleSubformat : public Subformat {
public:
    void Format(std::u16string& out, const Value& value, const Segments& segments) override;

private:
    std::unique_ptr<NumberFormat> number_format_;
    std::unique_ptr<Common::TimeFormat> time_format_;
    std::unique_ptr<ErrorFormat> error_format_;
};

// "number": styles "integer" (an ICU pattern in the extra segment), "hex", "simple", else the
// locale's format.
class NumberSubformat : public Subformat {
public:
    void Format(std::u16string& out, const Value& value, const Segments& segments) override;

private:
    std::unique_ptr<NumberFormat> number_format_;
};

// "date", "time", "date_time": styles "full" (also for no style), "long" and "short".
class TimeSubformat : public Subformat {
public:
    explicit TimeSubformat(int32_t kind) : kind_(kind) {}
    void Format(std::u16string& out, const Value& value, const Segments& segments) override;

private:
    const int32_t kind_;
    std::unique_ptr<Common::TimeFormat> time_format_;
    int32_t style_ = 0;
};

// "choice": entries "<limit><relations><text>" separated by "|"; the first that holds and
// gives text is the rendering.
class ChoiceSubformat : public Subformat {
public:
    void Format(std::u16string& out, const Value& value, const Segments& segments) override;
    // Appends the entry's text to `out` when the entry holds for `value`.
    virtual void Select(std::u16string& out, const Value& value, const std::u16string& limit,
                        const std::u16string& relation, const std::u16string& text);

protected:
    // Tests the entries of the options in order.
    void SelectEntry(std::u16string& out, const Value& value, const std::u16string& options);

private:
    // One entry of the options as read: its limit, relation and text.
    enum EntryPart { kLimit, kRelation, kText };
    struct Entry {
        std::u16string parts[3];
    };
    // The options read so far are kept, up to this many texts of options.
    static constexpr size_t kKeptOptions = 64;

    static void ReadEntries(const std::u16string& options, std::vector<Entry>& entries);

    std::unordered_map<std::u16string, std::vector<Entry>> entries_;
    // The text an entry before the last gives; kept between calls for its capacity.
    std::u16string selected_;
};

// "concord": plural forms; an entry's limit is the number of its form.
class ConcordSubformat final : public ChoiceSubformat {
public:
    void Format(std::u16string& out, const Value& value, const Segments& segments) override;
    void Select(std::u16string& out, const Value& value, const std::u16string& limit,
                const std::u16string& relation, const std::u16string& text) override;

private:
    uint64_t form_ = 0;
    std::u16string remembered_;
};

// "size": styles "bytes", "KB", "MB", "GB", "TB", or the unit that suits the value.
class SizeSubformat : public Subformat {
public:
    void Format(std::u16string& out, const Value& value, const Segments& segments) override;

private:
    std::unique_ptr<SizeFormat> size_format_;
};

// "ellipsis": a string cut at a word boundary to a width, "..." included; a negative width
// also pads the output with blanks to that width.
class EllipsisSubformat : public Subformat {
public:
    void Format(std::u16string& out, const Value& value, const Segments& segments) override;
};

// "path_ellipsis": a path with middle components replaced by "..." to fit a width.
class PathEllipsisSubformat : public Subformat {
public:
    void Format(std::u16string& out, const Value& value, const Segments& segments) override;
};

// "error": the error format's text.
class ErrorSubformat : public Subformat {
public:
    void Format(std::u16string& out, const Value& value, const Segments& segments) override;

private:
    std::unique_ptr<ErrorFormat> error_format_;
};

// "time_span": a number of milliseconds as hours, minutes and seconds.
class TimeSpanSubformat : public Subformat {
public:
    void Format(std::u16string& out, const Value& value, const Segments& segments) override;

private:
    std::unique_ptr<TimeSpanFormat> time_span_format_;
};

}  // namespace TextFormat

// Processor::MessageFormatImpl: the processor message format over a registry of named
// subformats.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "processor/format/message_format.h"
#include "processor/format/parsed_pattern.h"
#include "processor/format/subformat.h"
#include "processor/format/subformat_choice.h"

namespace Processor {

class MessageFormatImpl : public MessageFormat {
public:
    // Registers the library's subformats. Without `keep_patterns` every pattern is read anew on
    // every use.
    explicit MessageFormatImpl(bool keep_patterns = true);
    ~MessageFormatImpl() override;

    int32_t Format(String& out, const String& pattern, const Variant* args, int32_t count) override;
    int32_t FormatToBuffer(UChar* dst, size_t capacity, const UChar* pattern, int32_t patternLength,
                           const Variant* args, int32_t count) override;

    // Puts `subformat` under `name`, deleting one registered before under that name.
    void Register(const String& name, std::unique_ptr<SubformatBase> subformat);

private:
    class Dispatch;

    // What a kept placeholder's index and name select, found once when its pattern is read.
    struct Target {
        bool resolved = false;  // neither the index nor the name holds a nested placeholder
        bool indexEmpty = false;
        int64_t index = 0;
        SubformatBase* subformat = nullptr;  // the named one; null for an unknown name
        // The library's choice whose nested placeholders name no subformat: the entries its
        // options complete before their first nested placeholder (all entries without one)
        // are tried first, and the nested placeholders are formatted only when none is taken.
        bool choice = false;
        bool optionsWhole = false;  // the options hold no nested placeholder
        std::vector<SubformatChoice::Entry> leading;
        // When every placeholder nested in the options is the choice's own value without a
        // subformat (as "{2}" in "{2,choice,...}"), all of them give one text: all entries read
        // with kOwnText where it goes, and the number of one such placeholder.
        bool ownText = false;
        std::vector<SubformatChoice::Entry> marked;
        uint32_t ownNested = 0;
    };
    // A kept pattern and the targets of its placeholders, by number.
    struct Kept {
        ParsedPattern parsed;
        std::vector<Target> targets;
        // The string it was last given as, sharing that string's buffer where ICU shares it: a
        // shared buffer is copied before it is changed, so while it is held here a pattern
        // whose units lie at that address holds the same text.
        String source;
    };

    // The subformat of a name as written (blanks around it are dropped), or null.
    SubformatBase* Find(const String& written);
    void Resolve(Kept& kept);
    // The choice parts of `target`, placeholder `number` of `parsed`, whose subformat is the
    // library's choice.
    void ResolveChoice(const ParsedPattern& parsed, uint32_t number, Target& target);
    // `source`: the pattern as a string, when the caller gave one.
    int32_t FormatUnits(String& out, const UChar* pattern, int32_t length, const String* source,
                        const Variant* args, int32_t count);

    // Names compare code unit by code unit, case-sensitive.
    std::map<String, std::unique_ptr<SubformatBase>> registry_;
    SubformatChoice* choice_ = nullptr;      // the library's own "choice", while registered
    std::unique_ptr<SubformatBase> simple_;  // made on first use
    // The last name found, as written: placeholders of one name often follow each other.
    String lastWritten_;
    SubformatBase* lastFound_ = nullptr;
    // Patterns read before, by a digest of their text; a pattern met while one is formatted (a
    // subformat that formats again) is read directly.
    const bool keepPatterns_;
    std::array<Kept, 16> kept_;
    int depth_ = 0;
    std::u16string entryText_;  // a choice entry's text with its value put in; kept for its room
};

}  // namespace Processor

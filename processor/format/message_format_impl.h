// Processor::MessageFormatImpl: the processor message format over a registry of named
// subformats.
#pragma once

#include <array>
#include <map>
#include <memory>

#include "processor/format/message_format.h"
#include "processor/format/parsed_pattern.h"
#include "processor/format/subformat.h"

namespace Processor {

class MessageFormatImpl : public MessageFormat {
public:
    // Registers the library's subformats.
    MessageFormatImpl();
    ~MessageFormatImpl() override;

    int32_t Format(String& out, const String& pattern, const Variant* args, int32_t count) override;
    int32_t FormatToBuffer(UChar* dst, size_t capacity, const UChar* pattern, int32_t patternLength,
                           const Variant* args, int32_t count) override;

    // Puts `subformat` under `name`, deleting one registered before under that name.
    void Register(const String& name, std::unique_ptr<SubformatBase> subformat);

private:
    class Dispatch;

    // The subformat of a name as written (blanks around it are dropped), or null.
    SubformatBase* Find(const String& written);
    int32_t FormatUnits(String& out, const UChar* pattern, int32_t length, const Variant* args,
                        int32_t count);

    // Names compare code unit by code unit, case-sensitive.
    std::map<String, std::unique_ptr<SubformatBase>> registry_;
    std::unique_ptr<SubformatBase> simple_;  // made on first use
    // The last name found, as written: placeholders of one name often follow each other.
    String lastWritten_;
    SubformatBase* lastFound_ = nullptr;
    // Patterns read before, by a digest of their text; a pattern met while one is formatted (a
    // subformat that formats again) is read directly.
    std::array<ParsedPattern, 16> parsed_;
    int depth_ = 0;
};

}  // namespace Processor

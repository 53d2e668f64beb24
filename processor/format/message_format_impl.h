// Processor::MessageFormatImpl: the processor message format over a registry of named
// subformats.
#pragma once

#include <map>
#include <memory>

#include "processor/format/message_format.h"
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

    int32_t FormatUnits(String& out, const UChar* pattern, int32_t length, const Variant* args,
                        int32_t count);

    // Names compare code unit by code unit, case-sensitive.
    std::map<String, std::unique_ptr<SubformatBase>> registry_;
    std::unique_ptr<SubformatBase> simple_;  // made on first use
};

}  // namespace Processor

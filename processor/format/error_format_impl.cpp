/*
 * Builds the full text of an error by walking its chain of records into one string. Format clears
 * that string once; Append then writes one record and calls itself for the cause, so Append itself
 * must not clear anything.
 */
#include <cstring>
#include <memory>
#include <string>

#include "core/common/messages.h"
#include "processor/format/error_format.h"
#include "processor/format/message_format.h"
#include "processor/number_format.h"

namespace Processor {

namespace {

constexpr uint32_t kErrorCodeMessage = 1549;

class ErrorFormatImpl : public ErrorFormat {
public:
    int32_t Format(String& out, const Common::Error& error) override {
        out.remove();
        Append(out, error);
        return out.length();
    }

private:
    static void Append(String& out, const Common::Error& error) {
        const Common::ErrorInfo* record = error.GetHead();
        String code;
        CreateNumberFormat(kHexNumberFormat)->Format(code, Variant::FromULong(error.GetCode()), 0);
        out.append(ErrorMessageText(error))
            .append(u"\n\n    ")
            .append(String(Common::GetMessageText(kErrorCodeMessage)))
            .append(u"0x")
            .append(code);
        if (record != nullptr) {
            const std::string names = record->ops->GetParameterNames(record);
            // Starting at 1 for an empty list skips the loop, since 1 > 0. Otherwise "a,b" (size
            // 3) runs with start 0 and 2 and stops at 4. The test is <= so that a trailing comma
            // still gives its last, empty name.
            size_t start = names.empty() ? 1 : 0;
            while (start <= names.size()) {
                size_t end = names.find(',', start);
                if (end == std::string::npos) end = names.size();
                const std::string name = names.substr(start, end - start);
                out.append(u"\n    ")
                    .append(WidenNarrowText(name.c_str()))
                    .append(u" = ")
                    .append(ErrorFieldText(error, name.c_str(), true));
                if (end < names.size()) out.append(u',');
                start = end + 1;
            }
        }
        const Variant site[] = {
            Variant::FromString(WidenNarrowText(record != nullptr ? record->function : nullptr)),
            Variant::FromString(WidenNarrowText(record != nullptr ? record->file : nullptr)),
            Variant::FromULong(record != nullptr ? static_cast<uint32_t>(record->line) : 0),
        };
        // The message format appends to out, so the text built so far stays in front of the site
        // line.
        CreateMessageFormat()->Format(out, String(u"\n    {0} : {1}({2})"), site, 3);
        // The chain ends at the first cause that is absent or has code 0; records behind a cause
        // with code 0 are not shown.
        if (record != nullptr && record->next != nullptr && record->next->code != 0) {
            out.append(u'\n');
            Append(out, Common::Error(record->next));
        }
    }
};

}  // namespace

std::unique_ptr<ErrorFormat> CreateErrorFormat() { return std::make_unique<ErrorFormatImpl>(); }

}  // namespace Processor

/*
 * Cuts the tool's output into top-level JSON objects by counting braces, then parses each and
 * hands it to the consumer. State, depth and buffer outlive a Write call, so an object may be
 * split between calls at any byte.
 */
#include "enterprise/tools/upgrade/client/json_stream.h"

#include <json/reader.h>

#include <exception>
#include <memory>

namespace EnterpriseUpgrade {

void JsonStream::Write(const void* buffer, uint64_t count, uint64_t& written) {
    const char* bytes = static_cast<const char*>(buffer);
    for (uint64_t i = 0; i < count; ++i) {
        const char byte = bytes[i];
        if (state_ == kOutside) {
            // Bytes between objects, such as line ends, are skipped.
            if (byte != '{') continue;
            state_ = kInObject;
            buffer_.assign(1, byte);
            depth_ = 1;
            continue;
        }
        buffer_.push_back(byte);
        if (state_ == kInObject) {
            if (byte == '{') {
                ++depth_;
            } else if (byte == '}') {
                if (--depth_ == 0) {
                    ParseAndDispatch();
                    state_ = kOutside;
                }
            } else if (byte == '"') {
                // Braces inside a string must not count: {"a":"}"} ends at its last brace, not at
                // the quoted one.
                state_ = kInString;
            }
        } else if (escape_) {
            // The byte after a backslash is plain text, so an escaped quote does not close the
            // string.
            escape_ = false;
        } else if (byte == '\\') {
            escape_ = true;
        } else if (byte == '"') {
            state_ = kInObject;
        }
    }
    // Everything is consumed, even when a message was malformed.
    written = count;
}

void JsonStream::ParseAndDispatch() {
    Json::Value message;
    bool parsed = false;
    try {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = false;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        parsed = reader->parse(buffer_.data(), buffer_.data() + buffer_.size(), &message, nullptr);
    } catch (const std::exception&) {
        // The reader throws for nesting deeper than its limit: a malformed message like any
        // other, and nothing may leave the pump thread.
        parsed = false;
    }
    buffer_.clear();
    if (parsed && (message.isObject() || message.isNull())) consumer_->OnMessage(message);
}

}  // namespace EnterpriseUpgrade

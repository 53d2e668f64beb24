// The upgrade tool's standard output as a stream of JSON objects: each complete top-level object
// goes to the consumer as soon as its closing brace arrives, whatever the pieces the bytes come
// in. Bytes outside an object are dropped; braces inside string literals do not count.
#pragma once

#include <cstdint>
#include <string>

#include "core/include/file/file.h"
#include "enterprise/tools/upgrade/client/ipc_bridge.h"

namespace EnterpriseUpgrade {

class JsonStream : public o_file {
public:
    // `consumer` is not owned and outlives the stream.
    explicit JsonStream(JsonConsumer* consumer) : consumer_(consumer) {}

    // Takes every byte (written = count) and never fails.
    void Write(const void* buffer, uint64_t count, uint64_t& written) override;

private:
    enum State { kOutside, kInObject, kInString };

    // Parses the collected object, hands it to the consumer when it is valid JSON, and empties
    // the buffer.
    void ParseAndDispatch();

    JsonConsumer* consumer_;
    State state_ = kOutside;
    int depth_ = 0;
    bool escape_ = false;
    std::string buffer_;
};

}  // namespace EnterpriseUpgrade

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/common/byte_order.h"
#include "core/common/error_serialization.h"
#include "core/common/intern_string.h"
#include "enterprise/common/strings/utf8.h"

namespace Common {

namespace {

// The deserialized record kind. After the common header: the text reference (64-bit distance),
// the distance of the parameter-name list (32-bit), one 32-bit distance per parameter; then the
// UTF-16 text, the comma-separated names and the stored values (type byte, then the value). All
// data lie inside the record, so one memory copy clones it.
constexpr size_t kTextReferenceOffset = sizeof(ErrorInfo);
constexpr size_t kNamesReferenceOffset = kTextReferenceOffset + sizeof(uint64_t);
constexpr size_t kParametersOffset = kNamesReferenceOffset + sizeof(uint32_t);

const unsigned char* RecordBytes(const ErrorInfo* record) {
    return reinterpret_cast<const unsigned char*>(record);
}

uint64_t TextReference(const ErrorInfo* record) {
    return LoadLe64(RecordBytes(record) + kTextReferenceOffset);
}

const char* NamesList(const ErrorInfo* record) {
    return reinterpret_cast<const char*>(RecordBytes(record) +
                                         LoadLe32(RecordBytes(record) + kNamesReferenceOffset));
}

// The stored value of `name` (its type byte first), or null.
const unsigned char* FindValue(const ErrorInfo* record, const char* name) {
    // The distance table ends where the text begins.
    const size_t count = (TextReference(record) - kParametersOffset) / sizeof(uint32_t);
    const size_t name_length = std::strlen(name);
    const char* piece = NamesList(record);
    for (size_t index = 0; index < count; ++index) {
        const char* comma = std::strchr(piece, ',');
        const size_t length = comma ? static_cast<size_t>(comma - piece) : std::strlen(piece);
        if (length == name_length && std::memcmp(piece, name, length) == 0) {
            return RecordBytes(record) +
                   LoadLe32(RecordBytes(record) + kParametersOffset + index * sizeof(uint32_t));
        }
        if (comma == nullptr) break;
        piece = comma + 1;
    }
    return nullptr;
}

void GetDeserializedText(const ErrorInfo* record, std::u16string& text) {
    text.assign(reinterpret_cast<const char16_t*>(RecordBytes(record) + TextReference(record)));
}

uint64_t GetDeserializedInt(const ErrorInfo* record, const char* name) {
    const unsigned char* value = FindValue(record, name);
    return value && value[0] == 'N' ? LoadLe64(value + 1) : 0;
}

const char* GetDeserializedNarrow(const ErrorInfo* record, const char* name) {
    const unsigned char* value = FindValue(record, name);
    return value && value[0] == 'A' ? reinterpret_cast<const char*>(value + 1) : nullptr;
}

const char16_t* GetDeserializedWide(const ErrorInfo* record, const char* name) {
    const unsigned char* value = FindValue(record, name);
    return value && value[0] == 'W' ? reinterpret_cast<const char16_t*>(value + 1) : nullptr;
}

const char* GetDeserializedNames(const ErrorInfo* record) { return NamesList(record); }

const ErrorInfoOps kDeserializedOps = {
    FreeErrorInfoBytes,    CloneErrorInfoBytes, GetDeserializedText, GetDeserializedInt,
    GetDeserializedNarrow, GetDeserializedWide, GetDeserializedNames};

// One entry of a record on the wire; offsets index the input.
struct WireEntry {
    size_t name;
    size_t name_length;
    char type;
    size_t value;         // first byte after the type byte
    size_t value_length;  // without the terminator
};

// Reads bounded by the input; every failure means the record is damaged.
class Reader {
public:
    Reader(const unsigned char* bytes, size_t length) : bytes_(bytes), length_(length) {}

    bool Text(size_t at, size_t& text_length) const {
        if (at >= length_) return false;
        const void* zero = std::memchr(bytes_ + at, 0, length_ - at);
        if (zero == nullptr) return false;
        text_length = static_cast<const unsigned char*>(zero) - (bytes_ + at);
        return true;
    }

    // The entries from `at` up to the end byte; `at` moves past the end byte.
    bool Entries(size_t& at, std::vector<WireEntry>& entries) const {
        for (;;) {
            if (at >= length_) return false;
            if (bytes_[at] == 0) {
                ++at;
                return true;
            }
            WireEntry entry{};
            entry.name = at;
            if (!Text(at, entry.name_length)) return false;
            // The record lists its names separated by ',', so a name cannot hold one.
            if (std::memchr(bytes_ + at, ',', entry.name_length) != nullptr) return false;
            at += entry.name_length + 1;
            if (at >= length_) return false;
            entry.type = static_cast<char>(bytes_[at++]);
            entry.value = at;
            if (entry.type == 'A' || entry.type == 'W') {
                if (!Text(at, entry.value_length)) return false;
                at += entry.value_length + 1;
            } else if (entry.type == 'N') {
                if (length_ - at < 8) return false;
                entry.value_length = 8;
                at += 8;
            } else {
                return false;
            }
            entries.push_back(entry);
        }
    }

    bool NameIs(const WireEntry& entry, const char* name, char type) const {
        return entry.type == type && entry.name_length == std::strlen(name) &&
               std::memcmp(bytes_ + entry.name, name, entry.name_length) == 0;
    }

    bool Utf16(size_t at, size_t count, std::u16string& text) const {
        return Utf8ToUtf16(text, reinterpret_cast<const char*>(bytes_ + at), count);
    }

    std::string Narrow(size_t at, size_t count) const {
        return std::string(reinterpret_cast<const char*>(bytes_ + at), count);
    }

    const unsigned char* At(size_t at) const { return bytes_ + at; }
    size_t Length() const { return length_; }

private:
    const unsigned char* bytes_;
    size_t length_;
};

void AppendU16(Buffer& out, const std::u16string& text) {
    out.Append(text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

void WriteLe32(Buffer& out, size_t position, size_t value) {
    unsigned char bytes[4];
    StoreLe32(bytes, static_cast<uint32_t>(value));
    out.WriteAt(position, bytes, sizeof bytes);
}

// Builds one record from the entries; null when the data are damaged or too large.
ErrorInfo* BuildRecord(const Reader& reader, uint32_t code, uint64_t site_id,
                       const std::u16string& text, const std::vector<WireEntry>& entries) {
    const char* file = nullptr;
    const char* function = nullptr;
    int32_t line = 0;
    std::vector<const WireEntry*> parameters;
    std::string names;
    for (const WireEntry& entry : entries) {
        if (reader.NameIs(entry, "$file", 'A')) {
            file = InternString(reader.Narrow(entry.value, entry.value_length).c_str());
        } else if (reader.NameIs(entry, "$func", 'A')) {
            function = InternString(reader.Narrow(entry.value, entry.value_length).c_str());
        } else if (reader.NameIs(entry, "$line", 'N')) {
            line = static_cast<int32_t>(static_cast<uint32_t>(LoadLe64(reader.At(entry.value))));
        } else {
            if (!parameters.empty()) names += ',';
            names += reader.Narrow(entry.name, entry.name_length);
            parameters.push_back(&entry);
        }
    }

    DynamicBuffer bytes;
    const size_t text_offset = kParametersOffset + parameters.size() * sizeof(uint32_t);
    bytes.Append(nullptr, text_offset);
    unsigned char text_reference[8];
    StoreLe64(text_reference, text_offset);
    bytes.WriteAt(kTextReferenceOffset, text_reference, sizeof text_reference);
    AppendU16(bytes, text);
    WriteLe32(bytes, kNamesReferenceOffset, bytes.Size());
    bytes.Append(names.c_str(), names.size() + 1);

    std::u16string wide;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const WireEntry& entry = *parameters[i];
        if (entry.type == 'W') {
            if (!reader.Utf16(entry.value, entry.value_length, wide)) return nullptr;
            // The UTF-16 value after the type byte must sit at an even distance.
            if (bytes.Size() % 2 == 0) bytes.Append(nullptr, 1);
        }
        WriteLe32(bytes, kParametersOffset + i * sizeof(uint32_t), bytes.Size());
        bytes.Append(&entry.type, 1);
        if (entry.type == 'W') {
            AppendU16(bytes, wide);
        } else {
            bytes.Append(reader.At(entry.value), entry.value_length);
            if (entry.type == 'A') bytes.Append(nullptr, 1);
        }
    }
    if (bytes.Size() > UINT32_MAX) return nullptr;

    const auto size = static_cast<uint32_t>(bytes.Size());
    auto* record = reinterpret_cast<ErrorInfo*>(bytes.Release().release());
    *record = ErrorInfo{0, code, nullptr, &kDeserializedOps, site_id, file, function, line, size};
    return record;
}

constexpr size_t kRecordHead = 12;  // code and site identifier

}  // namespace

Error DeserializeError(const unsigned char* bytes, uint32_t length) {
    if (bytes == nullptr || length <= kRecordHead || bytes[0] != 0x01 || LoadLe32(bytes + 1) == 0) {
        return Error();
    }
    const Reader reader(bytes, length);
    ErrorInfo* head = nullptr;
    ErrorInfo* last = nullptr;
    try {
        size_t at = 1;
        for (;;) {
            const uint32_t code = LoadLe32(bytes + at);
            const uint64_t site_id = LoadLe64(bytes + at + 4);
            at += kRecordHead;
            size_t text_length = 0;
            std::u16string text;
            if (!reader.Text(at, text_length) || !reader.Utf16(at, text_length, text)) break;
            at += text_length + 1;
            std::vector<WireEntry> entries;
            if (!reader.Entries(at, entries)) break;
            ErrorInfo* record = BuildRecord(reader, code, site_id, text, entries);
            if (record == nullptr) break;
            // Each record holds the one reference to its successor.
            AddErrorInfoReference(record);
            if (last == nullptr) {
                head = record;
            } else {
                last->next = record;
            }
            last = record;
            if (length - at < kRecordHead || LoadLe32(bytes + at) == 0) break;
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: keep the records completed so far.
    }
    Error error(head);
    ReleaseErrorInfo(head);  // the value holds its own reference now
    return error;
}

}  // namespace Common

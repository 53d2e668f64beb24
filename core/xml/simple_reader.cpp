#include "core/xml/simple_reader.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/common/safe_assert.h"
#include "core/include/file/file.h"
#include "core/xml/xml.h"
#include "enterprise/common/strings/utf8.h"

namespace Common {

namespace {

constexpr int kMaxVarintBytes = 5;
// Lengths come from the input: their bytes are read in blocks of this size, so a length that
// the input cannot back never allocates more than one block ahead of the data.
constexpr size_t kReadBlock = 65536;
// A name is stored once but handed out by every reference to it, each of which may cost one
// byte: the names handed out by reference may come to this many bytes per byte read, which is
// far above what real documents use and keeps what a document builds tied to its size.
constexpr uint64_t kReferencedNameBytesPerInputByte = 64;

class xml_reader_core {
public:
    xml_reader_core(si_file& input, xml_reader_interface& callbacks)
        : input_(input), callbacks_(callbacks) {}
    virtual ~xml_reader_core() = default;
    // True when an element was read.
    virtual bool ParseElement() = 0;

protected:
    bool Failed() const { return input_.error.Failed(); }

    void Corrupt(const ErrorSite& site) {
        if (!Failed()) input_.error = MakeFileError(kFileErrorCorrupted, site);
    }

    bool ReadByte(unsigned char& byte) {
        if (Failed() || !::Read(input_, &byte, 1)) return false;
        ++consumed_;
        return true;
    }

    // 0 once the input has failed.
    uint32_t ReadVarint() {
        uint32_t value = 0;
        for (int i = 0; i < kMaxVarintBytes; ++i) {
            unsigned char byte = 0;
            if (!ReadByte(byte)) return 0;
            value |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
            if ((byte & 0x80) == 0) return value;
        }
        Corrupt(COMMON_ERROR_SITE("core/xml/simple_reader", "ReadVarint", 61));
        return 0;
    }

    bool ReadBytes(uint32_t length, std::string& bytes) {
        bytes.clear();
        while (bytes.size() < length && !Failed()) {
            const size_t have = bytes.size();
            const size_t block = std::min<size_t>(length - have, kReadBlock);
            bytes.resize(have + block);
            uint64_t read = 0;
            input_.Read(&bytes[have], block, read);
            if (Failed()) break;
            consumed_ += read;
            if (read < block) {
                // The length promised more than the document holds.
                Corrupt(COMMON_ERROR_SITE("core/xml/simple_reader", "ReadBytes", 78));
            }
        }
        return !Failed();
    }

    // False at a failure, and in version 2 at the reference 0 that ends a list.
    bool ReadName(std::string& name, bool version2) {
        const uint32_t number = ReadVarint();
        if (Failed() || (version2 && number == 0)) return false;
        const auto found = names_.find(number);
        if (found != names_.end()) {
            referenced_ += found->second.size();
            if (referenced_ > kReferencedNameBytesPerInputByte * consumed_) {
                Corrupt(COMMON_ERROR_SITE("core/xml/simple_reader", "ReadName", 92));
                return false;
            }
            name = found->second;
            return true;
        }
        if (!ReadBytes(ReadVarint(), name)) return false;
        names_.emplace(number, name);
        return true;
    }

    bool ReadUtf8(uint32_t length, std::u16string& text) {
        text.clear();
        if (length == 0) return !Failed();
        if (!ReadBytes(length, bytes_)) return false;
        Utf8ToUtf16(text, bytes_.data(), bytes_.size());
        return true;
    }

    bool ReadString(std::u16string& text) { return ReadUtf8(ReadVarint(), text) && !Failed(); }

    // Counts an element in; false (and the document corrupt) when it lies too deep.
    bool Enter() {
        if (depth_ < kMaxXmlDepth) {
            ++depth_;
            return true;
        }
        Corrupt(COMMON_ERROR_SITE("core/xml/simple_reader", "ParseElement", 112));
        return false;
    }
    void Leave() { --depth_; }

    si_file& input_;
    xml_reader_interface& callbacks_;
    std::map<uint32_t, std::string> names_;
    std::string bytes_;
    int depth_ = 0;
    uint64_t consumed_ = 0;    // bytes read by this reader
    uint64_t referenced_ = 0;  // bytes of the names handed out by reference
};

// Version 1: names numbered from 0, a one-byte attribute count and a text count.
class xml_reader_binary_old : public xml_reader_core {
public:
    using xml_reader_core::xml_reader_core;

    bool ParseElement() override {
        if (!Enter()) return false;
        std::string name;
        bool complete = false;
        if (ReadName(name, false)) {
            callbacks_.StartElement(name);
            complete = ParseContent();
            // Closed also after a failure, so that the open elements wind down as in version 2.
            callbacks_.EndElement();
        }
        Leave();
        return complete;
    }

private:
    bool ParseContent() {
        unsigned char attributes = 0;
        if (!ReadByte(attributes)) return false;
        std::string name;
        std::u16string value;
        for (unsigned i = 0; i < attributes; ++i) {
            if (!ReadName(name, false) || !ReadString(value)) return false;
            callbacks_.Attribute(name, value);
        }
        const uint32_t textCount = ReadVarint();
        if (Failed()) return false;
        if (!COMMON_SAFE_ASSERT(textCount, "core/xml/simple_reader", 135)) {
            Corrupt(COMMON_ERROR_SITE("core/xml/simple_reader", "ParseElement", 136));
            return false;
        }
        std::u16string text;
        if (!ReadString(text)) return false;
        callbacks_.TextPiece(text);
        for (uint32_t i = 1; i < textCount; ++i) {
            if (!ParseElement() || !ReadString(text)) return false;
            callbacks_.TextPiece(text);
        }
        return true;
    }
};

// Version 2: names numbered from 1, lists ended by the reference 0, lengths doubled with the
// low bit telling 8-bit text items from UTF-8 ones.
class xml_reader_binary_new : public xml_reader_core {
public:
    using xml_reader_core::xml_reader_core;

    bool ParseElement() override {
        std::string name;
        if (!ReadName(name, true)) return false;
        if (!Enter()) return false;
        callbacks_.StartElement(name);
        std::u16string value;
        while (ReadName(name, true)) {
            const uint32_t textLength = ReadVarint();
            COMMON_SAFE_ASSERT((textLength & 1) == 0, "core/xml/simple_reader", 194);
            if (!ReadUtf8(textLength >> 1, value)) break;
            callbacks_.Attribute(name, value);
        }
        ReadTextItem();
        while (!Failed() && ParseElement()) ReadTextItem();
        callbacks_.EndElement();
        Leave();
        return !Failed();
    }

private:
    void ReadTextItem() {
        const uint32_t length = ReadVarint();
        if (Failed()) return;
        if (length & 1) {
            if (ReadBytes(length >> 1, narrow_)) callbacks_.NarrowText(narrow_);
            return;
        }
        std::u16string text;
        if (ReadUtf8(length >> 1, text)) callbacks_.TextPiece(text);
    }

    std::string narrow_;
};

}  // namespace

bool ReadBinaryXml(xml_reader_interface& callbacks, si_file& input) {
    unsigned char version = 0;
    unsigned char second = 0;
    ::Read(input, &version, 1);
    ::Read(input, &second, 1);
    if (input.error.Failed()) return false;
    std::unique_ptr<xml_reader_core> reader;
    if (version == 1)
        reader.reset(new xml_reader_binary_old(input, callbacks));
    else if (version == 2)
        reader.reset(new xml_reader_binary_new(input, callbacks));
    else
        return false;
    callbacks.StartDocument();
    reader->ParseElement();
    callbacks.EndDocument();
    reader.reset();
    return !input.error.Failed();
}

}  // namespace Common

// Serialization::Obscurer: turns stored texts and byte strings into an unreadable but
// reversible form and back. It obscures; it does not protect.
#pragma once

#include <string>
#include <vector>

namespace Serialization {

class Obscurer {
public:
    virtual ~Obscurer() = default;
    virtual std::u16string Obscure(const std::u16string& text) const = 0;
    // Every malformed input gives an empty text.
    virtual std::u16string Reveal(const std::u16string& text) const = 0;
    virtual std::vector<unsigned char> ObscureBinary(
        const std::vector<unsigned char>& data) const = 0;
    virtual std::vector<unsigned char> RevealBinary(
        const std::vector<unsigned char>& data) const = 0;
};

}  // namespace Serialization

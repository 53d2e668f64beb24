// LoadXml of a text document whose reads are cut where the input chooses: a count byte, that
// many piece lengths (one byte each, 0 counting as 1, used in turn), then the document. The
// result, the fault position and the tree must be those of a load in one piece. (Files stop a
// read early only at their end; the text reader takes whatever a read gives, the binary reader
// relies on that rule and is left out.)
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/file/memfile.h"
#include "core/xml/xml.h"

namespace {

// Hands out the document in pieces of the given lengths, in turn.
class PiecesInput : public si_file {
public:
    PiecesInput(std::string data, std::vector<uint8_t> pieces)
        : data_(std::move(data)), pieces_(std::move(pieces)) {}

    void Read(void* buffer, uint64_t count, uint64_t& read) override {
        read = 0;
        if (error.Failed()) return;
        const uint64_t piece = pieces_.empty() ? count : std::max<uint8_t>(pieces_[next_], 1);
        if (!pieces_.empty()) next_ = (next_ + 1) % pieces_.size();
        read = std::min({count, piece, static_cast<uint64_t>(data_.size() - position_)});
        std::memcpy(buffer, data_.data() + position_, read);
        position_ += read;
    }
    void Rewind() override { position_ = 0; }
    uint64_t Size() override { return data_.size(); }

private:
    std::string data_;
    std::vector<uint8_t> pieces_;
    size_t next_ = 0;
    size_t position_ = 0;
};

struct Outcome {
    bool ok;
    int32_t line;
    int32_t column;
    std::string tree;

    bool operator==(const Outcome& other) const {
        return ok == other.ok && line == other.line && column == other.column && tree == other.tree;
    }
};

std::string Saved(const Common::XmlTag* root, uint32_t flags) {
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    Common::SaveXml(root, *file, flags);
    return std::string(reinterpret_cast<const char*>(file->GetData()), file->Size());
}

Outcome Load(si_file& input) {
    Common::XmlTag* root = nullptr;
    Outcome outcome{};
    outcome.ok = Common::LoadXml(root, input, outcome.line, outcome.column);
    if (root != nullptr) {
        // The binary form keeps every piece; the text form serves where it cannot be written.
        outcome.tree = Saved(root, Common::XML_SAVE_BINARY) + Saved(root, Common::XML_SAVE_INDENT);
        Common::DeleteXmlTag(root);
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("VELTRAN_SAFE_ASSERT", "event", 1);  // assertion reports off the console
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t count = std::min<size_t>(data[0], size - 1);
    std::vector<uint8_t> pieces(data + 1, data + 1 + count);
    const std::string document(reinterpret_cast<const char*>(data + 1 + count), size - 1 - count);
    if (document.compare(0, 4, "BXML") == 0) return 0;
    PiecesInput whole(document, {});
    PiecesInput cut(document, std::move(pieces));
    if (!(Load(whole) == Load(cut))) std::abort();
    return 0;
}

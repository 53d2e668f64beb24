// The crontab reader, the wrapper-command parser and the substitution expansion over arbitrary
// bytes. The reader must keep every line outside the section (the header at the top apart), in
// order and byte for byte, and the text written without the section must end with a newline; a
// section without its end marker holds only valid wrapper commands. A parsed command that is
// valid must read back from its own command text. The expansion must answer 0 or 15003.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/common/registry/registry_root_detail.h"
#include "schedule/linux/lib/crontab_image.h"
#include "schedule/linux/lib/scheduler_substitutions.h"
#include "schedule/linux/lib/wrapper_command.h"

namespace {

std::string Join(const std::vector<std::string>& pieces) {
    std::string text;
    for (const std::string& piece : pieces) text += piece;
    return text;
}

// The input without the header that the reader drops: a first line that begins with the mark,
// and of the two lines after it those that begin with "# (".
std::string WithoutHeader(const std::string& text) {
    if (text.compare(0, sizeof kHeaderMark - 1, kHeaderMark) != 0) return text;
    std::string kept;
    size_t at = 0;
    for (int line = 0; at < text.size(); ++line) {
        const size_t newline = text.find('\n', at);
        const size_t end = newline == std::string::npos ? text.size() : newline + 1;
        const std::string piece = text.substr(at, end - at);
        if (line >= 3 || (line > 0 && piece.compare(0, 3, "# (") != 0)) kept += piece;
        at = end;
    }
    return kept;
}

void CheckCrontab(const std::string& text) {
    const CrontabImage image = ReadCrontabImage(text);
    std::string section;
    for (const std::string& line : image.section) {
        if (line.empty()) std::abort();
        section += line;
    }
    const std::string before = Join(image.before), after = Join(image.after);
    // Whole lines only, but for the input's own last line when it has no newline and a section
    // without its end marker takes it.
    for (size_t i = 0; i < image.section.size(); ++i) {
        const bool last_of_input = i + 1 == image.section.size() && after.empty();
        if (image.section[i].back() != '\n' && !last_of_input) std::abort();
    }
    const std::string expected = WithoutHeader(text);
    if (!image.has_section) {
        if (!section.empty() || !after.empty() || before != expected) std::abort();
    } else {
        const std::string terminated = before + kSectionStart + section + kSectionEnd + after;
        const std::string unterminated = before + kSectionStart + section + after;
        if (expected != terminated && expected != unterminated) std::abort();
        if (expected != terminated) {
            for (const std::string& line : image.section)
                if (!WrapperCommand(line).IsValid()) std::abort();
        }
    }
    const std::string written = WriteCrontabImage(image, false);
    std::string kept = before + after;
    if (!kept.empty() && kept.back() != '\n') kept += '\n';
    if (written != kept) std::abort();
}

void CheckCommand(const std::string& line) {
    const WrapperCommand command(line);
    if (!command.IsValid()) return;
    if (command.GetTaskId() == 0 || command.GetModeNumber() >= kModeCount) std::abort();
    const WrapperCommand back(
        "* * * * * " + WrapperCommand(command.GetTaskId(), command.GetModeNumber()).GetCommand() +
        "\n");
    if (!back.IsValid() || back.GetTaskId() != command.GetTaskId() ||
        back.GetModeNumber() != command.GetModeNumber())
        std::abort();
}

// The first line is the text; each later line "name=value" a substitution. Few and short ones:
// references expand into each other without a bound on the result's size.
void CheckSubstitute(const std::string& bytes) {
    std::vector<std::u16string> lines(1);
    for (unsigned char c : bytes) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += static_cast<char16_t>(c);
        }
    }
    SubstitutionMap substitutions;
    for (size_t i = 1; i < lines.size() && substitutions.size() < 4; ++i) {
        const size_t equals = lines[i].find(u'=');
        if (equals == std::u16string::npos || lines[i].size() - equals > 17) continue;
        substitutions[lines[i].substr(0, equals)] = lines[i].substr(equals + 1);
    }
    const std::u16string text = lines[0].substr(0, 64);
    std::u16string output;
    const uint32_t result = ExpandSubstitutes(text.c_str(), output, 0, substitutions);
    if (result != 0 && result != 15003) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The scheduler's log reads its settings: from an empty registry, not the machine's.
    static char dir[] = "/tmp/crontab-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr) std::abort();
    std::atexit([] { rmdir(dir); });
    const std::string path = dir;
    Common::Registry::detail::SetSystemDirectoryForTest(std::u16string(path.begin(), path.end()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckCrontab(bytes);
    CheckCommand(bytes);
    CheckSubstitute(bytes);
    return 0;
}

#include "linux_install/engine/rpm_package_query.h"

#include <cstdlib>

#include "linux_install/engine/shell_words.h"

// The six texts and the size, then one requirement per line up to a bare "-", then one conflict
// per line with its range. Texts come quoted; numbers and "(none)", for a missing tag, bare.
const char kRpmPackageQueryFormat[] =
    "%{NAME:shescape} %{SUMMARY:shescape} %{DESCRIPTION:shescape} %{VERSION:shescape} "
    "%{RELEASE:shescape} %{VENDOR:shescape} %{SIZE}\\n"
    "[%{REQUIRENAME:shescape}\\n]-\\n"
    "[%{CONFLICTNAME:shescape} %{CONFLICTFLAGS} %{CONFLICTVERSION:shescape}\\n]";

bool ReadRpmPackageFields(const std::string& output, RpmPackageFields& fields) {
    fields = RpmPackageFields();
    RpmPackageFields read;
    std::vector<ShellWord> words;
    constexpr size_t kTexts = sizeof read.texts / sizeof read.texts[0];
    if (!ReadShellWords(output, words) || words.size() < kTexts + 2) return false;
    size_t at = 0;
    for (std::string& text : read.texts) text = words[at++].text;
    if (words[at].quoted) return false;
    read.size = strtoull(words[at++].text.c_str(), nullptr, 10);
    for (; at < words.size() && words[at].quoted; ++at) read.requirements.push_back(words[at].text);
    if (at == words.size() || words[at++].text != "-") return false;
    for (; at + 3 <= words.size(); at += 3) {
        if (!words[at].quoted || words[at + 1].quoted || !words[at + 2].quoted) return false;
        read.conflicts.push_back(
            {words[at].text,
             static_cast<uint32_t>(strtoul(words[at + 1].text.c_str(), nullptr, 10)),
             words[at + 2].text});
    }
    if (at != words.size()) return false;
    fields = std::move(read);
    return true;
}

/*
 * Turns the lines yum prints into data the installer can use. One path looks for the first
 * provider entry and cuts out its leading text. The other skips to the first package head and
 * hands the lines behind it, one at a time, to a line reader. The field being read is kept by the
 * caller between those calls, so a continuation line is added to the field that came before it.
 */
#include "linux_install/engine/yum_output.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "linux_install/engine/package.h"

namespace {

constexpr int32_t kNoField = -1;

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, strlen(prefix), prefix) == 0;
}

bool IsBlockHead(const std::string& line) {
    return StartsWith(line, "Installed Packages") || StartsWith(line, "Available Packages");
}

bool IsEntryHead(const std::string& line) {
    // The cast matters because isspace is undefined for negative char values, which bytes above
    // 127 can be.
    if (line.empty() || isspace(static_cast<unsigned char>(line[0]))) return false;
    if (line.find("Could not retrieve mirrorlist") != std::string::npos ||
        line.find("PYCURL ERROR") != std::string::npos)
        return false;
    const size_t colon = line.find(':');
    return colon != std::string::npos && colon != 0;
}

void ReadInfoLine(const std::string& line, int32_t& current, YumInfoBlock& block) {
    // "Version     : 7.4" gives "7.4", and a continuation line "            : more text" gives
    // "more text" by the same cut.
    const size_t separator = line.find(": ");
    const std::string value =
        separator == std::string::npos ? std::string() : line.substr(separator + 2);
    if (StartsWith(line, "Summary")) {
        current = kPackageSummary;
    } else if (StartsWith(line, "Description")) {
        current = kPackageDescription;
    } else if (StartsWith(line, "Version")) {
        current = kPackageVersion;
    } else if (StartsWith(line, "Release")) {
        current = kPackageRelease;
    } else if (StartsWith(line, "Name")) {
        block.named = true;
        block.name = value;
        // Name is replaced where the other fields grow: dropping the old text keeps the append
        // below from joining two package names.
        block.fields.erase(kPackageName);
        current = kPackageName;
    } else if (StartsWith(line, "Size")) {
        // "Size : 2.5 M" becomes 2.5 * 1048576 = 2621440 bytes; without a unit letter the number
        // is taken as bytes.
        double size = atof(value.c_str());
        if (line.find('M') != std::string::npos)
            size *= 1048576;
        else if (line.find('K') != std::string::npos)
            size *= 1024;
        block.sized = true;
        // A size that no 64-bit count holds (or no number at all) counts as unknown.
        block.size = size >= 0 && size < 1.8e19 ? static_cast<uint64_t>(size) : 0;
        return;
    } else if (!StartsWith(line, " ")) {
        // An unindented line with another label, or an empty line, ends the field, so its value is
        // not added to the text before it.
        current = kNoField;
    }
    if (current == kNoField || value.empty()) return;
    Processor::String& text = block.fields[current];
    if (!text.isEmpty()) text.append(u' ');
    text.append(WidenBytes(value));
}

}  // namespace

std::string FindYumProvider(const std::vector<std::string>& lines) {
    // IsEntryHead has made sure of a ':', so the smaller position is valid even if no blank is
    // found (npos is the largest value).
    for (const std::string& line : lines)
        if (IsEntryHead(line))
            return line.substr(0, std::min(line.find_first_of(" \t\n"), line.find(':')));
    return std::string();
}

bool ReadYumInfoBlock(const std::vector<std::string>& lines, YumInfoBlock& block) {
    size_t head = 0;
    while (head < lines.size() && !IsBlockHead(lines[head])) ++head;
    // Covers both a missing head, where head equals the line count, and a head that is the last
    // line.
    if (head + 1 >= lines.size()) return false;
    int32_t current = kNoField;
    // The block ends with the next head, which belongs to it and ends the current field.
    for (size_t i = head + 1; i < lines.size(); ++i) {
        ReadInfoLine(lines[i], current, block);
        if (IsBlockHead(lines[i])) break;
    }
    return true;
}

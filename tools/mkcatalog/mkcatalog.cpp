// Builds a message catalog image from a text source.
//
// Source lines: "<number><TAB><text>", the text with C escapes (\n \t \r \\ \" \xHH); other
// characters are UTF-8. Blank lines and lines starting with '#' are ignored. A number may appear
// more than once only with the same text (sources are merged line by line). A --base source
// gives the texts of the numbers that no input gives (a translation over the English catalog).
//
// Image: total size, count word, one self-relative offset per entry, the UTF-16LE texts of the
// wide entries in number order, then the 8-bit texts of the narrow entries in number order.
//
//   mkcatalog --entries N --count-word W [--narrow a,b,...] [--base SOURCE]...
//             (--binary OUT | --cpp OUT --symbol NAME --namespace NS) INPUT...

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/common/byte_order.h"
#include "enterprise/common/strings/code_point.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "mkcatalog: %s\n", what.c_str());
    std::exit(1);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Unescape(const std::string& text, const std::string& where) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == text.size()) Fail(where + ": trailing backslash");
        switch (text[i]) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case 'x': {
                int hi = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
                int lo = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
                if (hi < 0 || lo < 0) Fail(where + ": \\x needs two hexadecimal digits");
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                Fail(where + ": unknown escape \\" + std::string(1, text[i]));
        }
    }
    return out;
}

std::vector<uint16_t> Utf8ToUtf16(const std::string& s, const std::string& where) {
    std::vector<uint16_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto* at = reinterpret_cast<const unsigned char*>(s.data()) + i;
        const size_t len = Common::Utf8SequenceLength(at[0]);
        if (len == 0) Fail(where + ": invalid UTF-8");
        if (i + len > s.size()) Fail(where + ": truncated UTF-8");
        for (size_t k = 1; k < len; ++k)
            if (!Common::IsUtf8Continuation(at[k])) Fail(where + ": invalid UTF-8");
        const uint32_t cp = Common::DecodeUtf8Bits(at, len);
        i += len;
        char16_t units[2];
        out.insert(out.end(), units, Common::PutUtf16(units, cp));
    }
    return out;
}

unsigned long ParseUnsigned(const std::string& text, const std::string& what) {
    errno = 0;
    char* end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || errno != 0) Fail("bad " + what + ": '" + text + "'");
    return v;
}

// Merges the lines of one source into `texts`.
void ReadSource(const std::string& path, unsigned long entries,
                std::map<unsigned long, std::string>& texts) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot open " + path);
    std::string line;
    for (int lineno = 1; std::getline(in, line); ++lineno) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::string where = path + ":" + std::to_string(lineno);
        size_t tab = line.find('\t');
        if (tab == std::string::npos) Fail(where + ": expected <number><TAB><text>");
        unsigned long number = ParseUnsigned(line.substr(0, tab), "message number");
        if (number >= entries) Fail(where + ": message number out of range");
        std::string text = Unescape(line.substr(tab + 1), where);
        if (text.find('\0') != std::string::npos) Fail(where + ": text holds a zero byte");
        auto [it, inserted] = texts.emplace(number, text);
        if (!inserted && it->second != text)
            Fail(where + ": message " + std::to_string(number) + " has two different texts");
    }
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long entries = 0, count_word = 0;
    std::set<unsigned long> narrow;
    std::string binary_out, cpp_out, symbol, ns;
    std::vector<std::string> inputs;
    std::vector<std::string> bases;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--entries") {
            entries = ParseUnsigned(value(), "entry count");
        } else if (arg == "--count-word") {
            count_word = ParseUnsigned(value(), "count word");
        } else if (arg == "--narrow") {
            std::stringstream list(value());
            for (std::string n; std::getline(list, n, ',');)
                if (!n.empty()) narrow.insert(ParseUnsigned(n, "narrow number"));
        } else if (arg == "--base") {
            bases.push_back(value());
        } else if (arg == "--binary") {
            binary_out = value();
        } else if (arg == "--cpp") {
            cpp_out = value();
        } else if (arg == "--symbol") {
            symbol = value();
        } else if (arg == "--namespace") {
            ns = value();
        } else if (!arg.empty() && arg[0] == '-') {
            Fail("unknown option " + arg);
        } else {
            inputs.push_back(arg);
        }
    }
    if (entries == 0 || inputs.empty() || (binary_out.empty() == cpp_out.empty()) ||
        (!cpp_out.empty() && symbol.empty()))
        Fail(
            "usage: mkcatalog --entries N --count-word W [--narrow a,b] [--base SOURCE]... "
            "(--binary OUT | --cpp OUT --symbol NAME [--namespace NS]) INPUT...");

    std::map<unsigned long, std::string> texts;
    for (const auto& path : inputs) ReadSource(path, entries, texts);
    std::map<unsigned long, std::string> base_texts;
    for (const auto& path : bases) ReadSource(path, entries, base_texts);
    texts.insert(base_texts.begin(), base_texts.end());

    const size_t table = 8 + 4 * entries;
    std::vector<uint8_t> image(table, 0);
    Common::StoreLe32(&image[4], static_cast<uint32_t>(count_word));
    auto place = [&](unsigned long j) {
        Common::StoreLe32(&image[8 + 4 * j], static_cast<uint32_t>(image.size() - (8 + 4 * j)));
    };
    for (unsigned long j = 0; j < entries; ++j) {
        if (narrow.count(j)) continue;
        place(j);
        auto it = texts.find(j);
        if (it != texts.end()) {
            for (uint16_t u : Utf8ToUtf16(it->second, "message " + std::to_string(j))) {
                image.resize(image.size() + 2);
                Common::StoreLe16(&image[image.size() - 2], u);
            }
        }
        image.push_back(0);
        image.push_back(0);
    }
    for (unsigned long j : narrow) {
        if (j >= entries) Fail("narrow number out of range: " + std::to_string(j));
        place(j);
        auto it = texts.find(j);
        if (it != texts.end()) image.insert(image.end(), it->second.begin(), it->second.end());
        image.push_back(0);
    }
    Common::StoreLe32(image.data(), static_cast<uint32_t>(image.size()));

    const std::string out_path = binary_out.empty() ? cpp_out : binary_out;
    const std::string tmp_path = out_path + ".tmp";
    {
        std::ofstream out(tmp_path, std::ios::binary | std::ios::trunc);
        if (!out) Fail("cannot write " + tmp_path);
        if (!binary_out.empty()) {
            out.write(reinterpret_cast<const char*>(image.data()),
                      static_cast<std::streamsize>(image.size()));
        } else {
            out << "// Generated by mkcatalog; do not edit.\n";
            if (!ns.empty()) out << "namespace " << ns << " {\n";
            out << "extern const unsigned char " << symbol << "[];\n";
            out << "alignas(4) const unsigned char " << symbol << "[" << image.size() << "] = {";
            char buf[8];
            for (size_t i = 0; i < image.size(); ++i) {
                std::snprintf(buf, sizeof buf, "%s0x%02x", (i % 16) ? "," : ",\n", image[i]);
                out << (i == 0 ? buf + 1 : buf);
            }
            out << "\n};\n";
            if (!ns.empty()) out << "}  // namespace " << ns << "\n";
        }
        if (!out.flush()) Fail("cannot write " + tmp_path);
    }
    if (std::rename(tmp_path.c_str(), out_path.c_str()) != 0) Fail("cannot rename to " + out_path);
    return 0;
}

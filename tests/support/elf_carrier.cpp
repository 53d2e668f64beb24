/*
 * Produces ELF files that carry test payloads, either by having objcopy add a section to an
 * existing executable or by laying out a small file byte by byte. BuildElf appends the parts in
 * file order and notes each offset as it goes, then fills in the header it reserved at the start.
 * Those offsets can be handed back to the caller, which can then find a particular field or
 * content again.
 */
#include "tests/support/elf_carrier.h"

#include <cstdio>
#include <stdexcept>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace test_support {

std::string AddElfSection(const std::string& base_elf, const std::string& name,
                          const std::string& content, const std::string& work_dir) {
    const std::string payload = work_dir + "/section.bin";
    const std::string out = work_dir + "/carrier.elf";
    FILE* f = std::fopen(payload.c_str(), "wb");
    // The result of fclose counts as well, because buffered bytes may be written only then, and
    // objcopy opens the file by name next.
    if (f == nullptr || std::fwrite(content.data(), 1, content.size(), f) != content.size() ||
        std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + payload);
    const RunResult r = RunProgram("objcopy",
                                   {"--add-section", name + "=" + payload,
                                    "--set-section-alignment", name + "=1", base_elf, out},
                                   [] {
                                       RunOptions o;
                                       o.search_path = true;
                                       return o;
                                   }());
    if (r.exit_code != 0) throw std::runtime_error("objcopy failed: " + r.err);
    return ReadFileOrDie(out);
}

std::string BuildElf(int elf_class, const std::vector<ElfSection>& sections,
                     ElfLayoutInfo* layout) {
    const bool wide = elf_class == 2;
    const size_t header_size = wide ? 64 : 52;
    const size_t record_size = wide ? 64 : 40;
    std::string out(header_size, '\0');
    ElfLayoutInfo where;
    where.record_size = record_size;

    // The leading NUL makes offset 0 the empty name, which the null section uses. With sections
    // ".a" and ".bc" the names start at 1 and 4, ".shstrtab" starts at 8 and the table is 18 bytes
    // long.
    std::string names(1, '\0');
    std::vector<size_t> name_offsets;
    for (const ElfSection& s : sections) {
        name_offsets.push_back(names.size());
        names += s.name + '\0';
    }
    const size_t names_name = names.size();
    names += std::string(".shstrtab") + '\0';

    // Contents are packed without padding. In a 64-bit file with one section ".a" holding "abc",
    // the content is at 64, the name table at 67 and, after its 14 bytes, the section headers at
    // 81.
    for (const ElfSection& s : sections) {
        where.contents.push_back(out.size());
        out += s.content;
    }
    where.contents.push_back(out.size());
    out += names;
    where.section_headers = out.size();

    // Appends one section header, so the order of the calls decides the section indexes. Fields
    // not set here, such as flags and address, stay zero, and the two classes keep offset, size
    // and alignment at different positions and widths.
    auto record = [&](uint32_t name, uint32_t type, uint64_t offset, uint64_t size) {
        std::string r(record_size, '\0');
        Put32(r, 0, name);
        Put32(r, 4, type);
        if (wide) {
            Put64(r, 24, offset);
            Put64(r, 32, size);
            Put64(r, 48, 1);  // alignment
        } else {
            Put32(r, 16, static_cast<uint32_t>(offset));
            Put32(r, 20, static_cast<uint32_t>(size));
            Put32(r, 32, 1);
        }
        out += r;
    };
    record(0, 0, 0, 0);
    for (size_t i = 0; i < sections.size(); ++i)
        record(static_cast<uint32_t>(name_offsets[i]), 1, where.contents[i],
               sections[i].content.size());
    // Type 3 marks a string table, whereas the given sections use type 1, plain program data.
    record(static_cast<uint32_t>(names_name), 3, where.contents.back(), names.size());

    out[0] = 0x7F;
    out[1] = 'E';
    out[2] = 'L';
    out[3] = 'F';
    out[4] = static_cast<char>(elf_class);
    out[5] = 1;                     // little-endian
    out[6] = 1;                     // version
    Put16(out, 16, 2);              // executable
    Put16(out, 18, wide ? 62 : 3);  // x86-64 or i386
    Put32(out, 20, 1);
    // The extra two are the null section and the name table. The latter is written last, so its
    // index is count - 1: one given section makes a count of 3 and a name table index of 2.
    const auto count = static_cast<uint16_t>(sections.size() + 2);
    if (wide) {
        Put64(out, 40, where.section_headers);
        Put16(out, 52, 64);
        Put16(out, 58, 64);
        Put16(out, 60, count);
        Put16(out, 62, static_cast<uint16_t>(count - 1));
    } else {
        Put32(out, 32, static_cast<uint32_t>(where.section_headers));
        Put16(out, 40, 52);
        Put16(out, 46, 40);
        Put16(out, 48, count);
        Put16(out, 50, static_cast<uint16_t>(count - 1));
    }
    if (layout) *layout = where;
    return out;
}

}  // namespace test_support

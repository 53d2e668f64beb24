// ELF files that carry a payload in a section: a real executable with a section added by
// objcopy, and small hand-built files of either class for damaging the headers on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// Copies the executable `base_elf` with a non-loaded section `name` holding `content` (added by
// objcopy, alignment 1) and returns the new file's bytes. `work_dir` holds the temporary files.
std::string AddElfSection(const std::string& base_elf, const std::string& name,
                          const std::string& content, const std::string& work_dir);

struct ElfSection {
    std::string name;
    std::string content;
};

struct ElfLayoutInfo {
    size_t section_headers = 0;    // offset of the section header table
    size_t record_size = 0;        // 40 or 64
    std::vector<size_t> contents;  // file offset of each section's content, the name table last
};

// A minimal ELF file of class 1 (32-bit) or 2 (64-bit): the header, the sections' contents in
// order, the section-name table, then the section header table (a null section first, then the
// given sections, then the name table). `layout` receives where things went.
std::string BuildElf(int elf_class, const std::vector<ElfSection>& sections,
                     ElfLayoutInfo* layout = nullptr);

}  // namespace test_support

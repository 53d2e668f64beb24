// Rewrites a 64-bit little-endian ELF image section by section: loaded sections keep their file
// offsets, non-loaded sections behind the loaded data close the gaps that dropped sections
// leave, and sections marked for exclusion (any sh_flags bit from 31 up, SHF_EXCLUDE among
// them) are left out. The section that carries the resource archive is copied like any other.
#pragma once

#include <elf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ElfImageCopier {
public:
    // Null when the file cannot be read as a 64-bit little-endian ELF image with whole section
    // and program header tables and section-name table.
    static std::unique_ptr<ElfImageCopier> Open(const std::string& path);
    ~ElfImageCopier();
    ElfImageCopier(const ElfImageCopier&) = delete;
    ElfImageCopier& operator=(const ElfImageCopier&) = delete;

    // Writes the copy to `target` (created or emptied, mode 0755). False on any failure, which
    // leaves what was written so far.
    bool WriteCopy(const std::string& target);

private:
    explicit ElfImageCopier(int source) : source_(source) {}

    // Reads `size` bytes at `offset` whole into `table`.
    bool ReadTable(std::vector<uint8_t>& table, uint64_t offset, uint64_t size);
    size_t ReadAt(void* buffer, uint64_t offset, size_t length);
    size_t WriteAt(const void* buffer, uint64_t offset, size_t length);
    // Copies in chunks of 4096 bytes and returns the bytes copied, stopping at the first short
    // read or write.
    uint64_t CopyRange(uint64_t source_offset, uint64_t target_offset, uint64_t length);
    bool CopySection(Elf64_Shdr& section);
    bool WriteTarget();

    int source_;
    uint64_t file_size_ = 0;
    int target_ = -1;
    uint64_t end_ = 0;  // the highest offset plus length written so far
    Elf64_Ehdr header_{};
    std::vector<uint8_t> sections_;  // e_shnum records of e_shentsize bytes
    std::vector<uint8_t> programs_;  // e_phnum records of e_phentsize bytes
};

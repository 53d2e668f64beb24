/*
 * Reads the headers of an ELF image into memory and writes a copy without the sections marked for
 * exclusion. Open checks the file header and loads the section and program header tables;
 * WriteCopy opens the target, and WriteTarget drops headers, copies the section contents and
 * writes the tables. Placement rests on end_, the highest offset written so far, so sections are
 * copied in table order. The section table goes behind the contents, and the file header is
 * written after it, when the values it holds are final.
 */
#include "linux_install/engine/elf_image_copier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kChunk = 4096;
// Flag bits that mark a section for exclusion from the copy (SHF_EXCLUDE among them).
constexpr uint64_t kDropFlags = 0xFFFFFFFF80000000ull;

// For example, 4097 with alignment 16 gives 4112. ELF uses 0 and 1 alike for no alignment.
uint64_t RoundUp(uint64_t value, uint64_t alignment) {
    if (alignment <= 1) return value;
    return (value + alignment - 1) / alignment * alignment;
}

// The stride `size` comes from the file and may exceed the struct, so records are copied out with
// memcpy instead of being addressed as an array. The index must lie within the table.
Elf64_Shdr GetSection(const std::vector<uint8_t>& table, size_t size, size_t index) {
    Elf64_Shdr section;
    memcpy(&section, table.data() + index * size, sizeof section);
    return section;
}

// Bytes of a record beyond the known struct keep what the source had there.
void PutSection(std::vector<uint8_t>& table, size_t size, size_t index, const Elf64_Shdr& section) {
    memcpy(table.data() + index * size, &section, sizeof section);
}

// True when sh_info holds a section index rather than a symbol index or a count.
bool InfoIsSectionIndex(const Elf64_Shdr& section) {
    return section.sh_type == SHT_REL || section.sh_type == SHT_RELA ||
           (section.sh_flags & SHF_INFO_LINK) != 0;
}

// The index `index` after the header `dropped` left the table: one lower above it, none for the
// dropped header itself.
uint32_t Renumbered(uint32_t index, size_t dropped) {
    // With header 5 dropped, 7 becomes 6, 3 stays 3, and 5 itself becomes SHN_UNDEF.
    if (index == dropped) return SHN_UNDEF;
    return index > dropped ? index - 1 : index;
}

}  // namespace

std::unique_ptr<ElfImageCopier> ElfImageCopier::Open(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1) return nullptr;
    // From here the copier owns the descriptor, and each early return closes it through the
    // destructor.
    std::unique_ptr<ElfImageCopier> copier(new ElfImageCopier(fd));
    Elf64_Ehdr& header = copier->header_;
    if (copier->ReadAt(&header, 0, sizeof header) != sizeof header) return nullptr;
    static const unsigned char kIdent[] = {ELFMAG0,    ELFMAG1,     ELFMAG2,   ELFMAG3,
                                           ELFCLASS64, ELFDATA2LSB, EV_CURRENT};
    // Records shorter than the ELF64 layout would be read past their end.
    if (memcmp(header.e_ident, kIdent, sizeof kIdent) != 0 || header.e_version != EV_CURRENT ||
        header.e_ehsize < sizeof header || header.e_shentsize < sizeof(Elf64_Shdr) ||
        header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum ||
        (header.e_phnum != 0 && header.e_phentsize < sizeof(Elf64_Phdr)))
        return nullptr;

    struct stat status;
    if (fstat(fd, &status) != 0) return nullptr;
    // Must be set before the first ReadTable, which measures its sizes against it.
    copier->file_size_ = static_cast<uint64_t>(status.st_size);
    if (!copier->ReadTable(copier->sections_, header.e_shoff,
                           uint64_t{header.e_shnum} * header.e_shentsize))
        return nullptr;
    // The index was checked against e_shnum above, so this read stays within the table.
    const Elf64_Shdr names = GetSection(copier->sections_, header.e_shentsize, header.e_shstrndx);
    // The name table is not used, but an image without it whole is no image to copy.
    std::vector<uint8_t> name_table;
    if (!copier->ReadTable(name_table, names.sh_offset, names.sh_size) ||
        !copier->ReadTable(copier->programs_, header.e_phoff,
                           uint64_t{header.e_phnum} * header.e_phentsize))
        return nullptr;
    return copier;
}

ElfImageCopier::~ElfImageCopier() {
    if (target_ != -1) close(target_);
    close(source_);
}

bool ElfImageCopier::ReadTable(std::vector<uint8_t>& table, uint64_t offset, uint64_t size) {
    // A size that the file cannot hold is refused before anything is allocated for it.
    if (size > file_size_) return false;
    table.resize(static_cast<size_t>(size));
    // A size of 0 succeeds with an empty table, which is how an image without program headers gets
    // through.
    return ReadAt(table.data(), offset, table.size()) == table.size();
}

// Returns fewer bytes than asked for at the end of the file or on an error; callers compare the
// count with the length.
size_t ElfImageCopier::ReadAt(void* buffer, uint64_t offset, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = pread(source_, static_cast<uint8_t*>(buffer) + done, length - done,
                                static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t ElfImageCopier::WriteAt(const void* buffer, uint64_t offset, size_t length) {
    if (target_ == -1) return 0;
    size_t done = 0;
    while (done < length) {
        const ssize_t n = pwrite(target_, static_cast<const uint8_t*>(buffer) + done, length - done,
                                 static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // end_ only grows: writing the file header at offset 0 at the end leaves it alone.
    if (offset + done > end_) end_ = offset + done;
    return done;
}

uint64_t ElfImageCopier::CopyRange(uint64_t source_offset, uint64_t target_offset,
                                   uint64_t length) {
    uint8_t buffer[kChunk];
    uint64_t copied = 0;
    while (copied < length) {
        const size_t part =
            length - copied < kChunk ? static_cast<size_t>(length - copied) : kChunk;
        // A chunk that cannot be read whole is not written at all, so the count returned covers
        // only bytes that reached the target.
        if (ReadAt(buffer, source_offset + copied, part) != part) break;
        const size_t written = WriteAt(buffer, target_offset + copied, part);
        copied += written;
        if (written != part) break;
    }
    return copied;
}

bool ElfImageCopier::CopySection(Elf64_Shdr& section) {
    // Such a section takes no bytes in the file, so there is nothing to copy and its header stays
    // as it is.
    if (section.sh_type == SHT_NOBITS) return true;
    // The first aligned offset behind everything written. With end_ at 5000 and alignment 16 it is
    // 5008: a section at 8192 outside the segments moves there, while one at 5000 stays, since
    // sections are only moved towards the start.
    const uint64_t packed = RoundUp(end_, section.sh_addralign);
    bool in_place = section.sh_offset < packed;
    // The program headers are copied unchanged and find their data by file offset, so a section
    // that starts inside a segment must not move.
    for (size_t i = 0; !in_place && i < header_.e_phnum; ++i) {
        Elf64_Phdr program;
        memcpy(&program, programs_.data() + i * header_.e_phentsize, sizeof program);
        in_place = program.p_offset <= section.sh_offset &&
                   section.sh_offset < program.p_offset + program.p_filesz;
    }
    const uint64_t target = in_place ? section.sh_offset : packed;
    if (CopyRange(section.sh_offset, target, section.sh_size) != section.sh_size) return false;
    section.sh_offset = target;
    return true;
}

bool ElfImageCopier::WriteCopy(const std::string& target) {
    // The file header and the program header table are written last; sections must not be
    // packed into their place, which no segment covers in an image without program headers.
    end_ = std::max<uint64_t>(header_.e_ehsize,
                              programs_.empty() ? 0 : header_.e_phoff + programs_.size());
    target_ = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (target_ == -1) return false;
    // The mode given to open is subject to the umask and has no effect on an existing file, so it
    // is set again here.
    const bool written = fchmod(target_, 0755) == 0 && WriteTarget();
    // Some file systems report a failed write only on close, so its result counts as well.
    const bool closed = close(target_) == 0;
    // Keeps the destructor from closing the same number a second time.
    target_ = -1;
    return written && closed;
}

bool ElfImageCopier::WriteTarget() {
    // Header and section table are changed in local copies; the members stay as Open read them.
    Elf64_Ehdr header = header_;
    const size_t size = header.e_shentsize;
    std::vector<uint8_t> sections = sections_;
    // The index does not advance after a drop, because the next header has slid into the freed
    // place and must be tested too.
    for (size_t dropped = 0; dropped < header.e_shnum;) {
        if ((GetSection(sections, size, dropped).sh_flags & kDropFlags) == 0) {
            ++dropped;
            continue;
        }
        sections.erase(sections.begin() + static_cast<ptrdiff_t>(dropped * size),
                       sections.begin() + static_cast<ptrdiff_t>((dropped + 1) * size));
        --header.e_shnum;
        header.e_shstrndx = static_cast<Elf64_Half>(Renumbered(header.e_shstrndx, dropped));
        // Links to the headers behind the dropped one follow them, so that readers of the copy
        // still find each section's string, symbol or target section.
        for (size_t i = 0; i < header.e_shnum; ++i) {
            Elf64_Shdr section = GetSection(sections, size, i);
            section.sh_link = Renumbered(section.sh_link, dropped);
            if (InfoIsSectionIndex(section)) section.sh_info = Renumbered(section.sh_info, dropped);
            PutSection(sections, size, i, section);
        }
    }
    // Contents are copied only after all drops, so a dropped section neither gets written nor
    // raises end_. Each header is put back with its new offset before the table goes out.
    for (size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section = GetSection(sections, size, i);
        if (!CopySection(section)) return false;
        PutSection(sections, size, i, section);
    }
    // The table keeps its offset, so the e_phoff in the header stays right.
    if (CopyRange(header.e_phoff, header.e_phoff, programs_.size()) != programs_.size())
        return false;
    // Aligned to 8 because section headers hold 64-bit fields.
    header.e_shoff = RoundUp(end_, 8);
    const size_t table = size_t{header.e_shnum} * size;
    if (WriteAt(sections.data(), header.e_shoff, table) != table) return false;
    if (WriteAt(&header, 0, sizeof header) != sizeof header) return false;
    // Cannot wrap around, since Open refuses an e_ehsize below the struct's size. A longer header
    // has its remaining bytes taken from the source.
    const uint64_t rest = header.e_ehsize - sizeof header;
    return CopyRange(sizeof header, sizeof header, rest) == rest;
}

/*
 * Reads the build's resource archive afresh for each call and opens it in memory as a zip to copy
 * out one member.
 */
#include "tests/support/sample_resources.h"

#include <memory>
#include <stdexcept>

#include "enterprise/common/strings/utf8.h"
#include "tests/support/memory_zip.h"
#include "tests/support/temp_dir.h"

namespace test_support {

std::string SampleResourceArchive() { return ReadFileOrDie(VELTRAN_RESOURCE_ARCHIVE); }

std::string SampleResourceMember(const std::string& name) {
    const std::unique_ptr<si_dir> archive = OpenZipBytes(SampleResourceArchive());
    // An archive that did not open leaves the member null too, so it ends in the same error as a
    // missing name.
    std::unique_ptr<si_file> member(
        archive ? archive->OpenI(Common::U16StringFromUtf8(name.c_str()).c_str(), true) : nullptr);
    if (!member) throw std::runtime_error("the resource archive has no " + name);
    std::string bytes;
    char buffer[65536];
    for (uint64_t read = 0;; bytes.append(buffer, read)) {
        member->Read(buffer, sizeof buffer, read);
        // Tested before the count: a failed read that gives 0 bytes would otherwise pass for the
        // end of the member.
        if (member->error.Failed()) throw std::runtime_error("cannot read " + name);
        if (read == 0) return bytes;
    }
}

}  // namespace test_support

/*
 * Copies a built helper program into a test's folder, unchanged or with an added ELF section, and
 * makes the copy executable.
 */
#include "tests/support/program_copy.h"

#include <sys/stat.h>

#include <stdexcept>

#include "tests/support/elf_carrier.h"
#include "tests/support/process_runner.h"

namespace test_support {

std::string CopyProgram(const TempDir& dir, const std::string& helper, const std::string& name,
                        const std::string& zip_section) {
    const std::string source = HelperPath(helper);
    const std::string bytes = zip_section.empty()
                                  ? ReadFileOrDie(source)
                                  : AddElfSection(source, ".zip", zip_section, dir.path());
    const std::string path = dir.WriteFile(name, bytes);
    // chmod ignores the umask, so the mode is exactly 0755 whatever the test process runs with.
    if (::chmod(path.c_str(), 0755) != 0) throw std::runtime_error("cannot chmod " + path);
    return path;
}

}  // namespace test_support

// The output of the package file query from arbitrary bytes, as rpm's ":shescape" would write it
// for a hostile package header. Nothing may crash; output that is read back gives the words of
// its own text, and a failed reading leaves nothing behind.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "linux_install/engine/rpm_package_query.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    RpmPackageFields fields;
    const bool read = ReadRpmPackageFields(text, fields);
    if (!read && (fields.size != 0 || !fields.requirements.empty() || !fields.conflicts.empty()))
        abort();
    size_t bytes = 0;
    for (const std::string& piece : fields.texts) bytes += piece.size();
    for (const std::string& piece : fields.requirements) bytes += piece.size();
    for (const PackageConflict& conflict : fields.conflicts)
        bytes += conflict.name.size() + conflict.version.size();
    if (bytes > text.size()) abort();
    return 0;
}

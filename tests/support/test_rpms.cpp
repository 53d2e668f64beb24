#include "tests/support/test_rpms.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace test_support {

namespace {

uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

void MakeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make " + path);
}

// Each variant of a package has a folder named by a hash of its rpmbuild recipe and its files.
std::string CacheKey(const RpmPackage& package) {
    std::string key = rpmbuild::SpecText(package);
    for (const auto& [path, content] : package.files) key += path + '\0' + content + '\0';
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(key)));
    return hex;
}

}  // namespace

std::string TestRpm(const RpmPackage& package) {
    const std::string cache = std::string(VELTRAN_TEST_BINARY_DIR) + "/rpm-cache";
    const std::string folder = cache + "/" + CacheKey(package);
    const std::string path = folder + "/" + rpmbuild::RpmFileName(package);
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return path;
    MakeFolder(cache);
    MakeFolder(folder);
    // Tests running at the same time may build the same package: each builds in a folder of its
    // own and links its copy into place, and the first link stays. A rename would replace a build
    // that another test has already read with one of another build time.
    const TempDir work;
    const std::string built = rpmbuild::BuildRpm(package, work.path(), work.path());
    const std::string copy = path + "." + std::to_string(getpid());
    std::filesystem::copy_file(built, copy, std::filesystem::copy_options::overwrite_existing);
    const bool linked = link(copy.c_str(), path.c_str()) == 0;
    const int link_error = errno;
    unlink(copy.c_str());
    if (!linked && link_error != EEXIST)
        throw std::runtime_error("cannot link " + copy + " to " + path);
    return path;
}

PrivateRpmHome::PrivateRpmHome() { variable_.Set(home_.path().c_str()); }

}  // namespace test_support

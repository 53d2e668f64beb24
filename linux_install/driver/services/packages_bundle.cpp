/*
 * Verifies a script-wrapped container against the numbers in its own header. The first 4096 bytes
 * are searched as text for the offset, length and digest; the data are then hashed in blocks and
 * the two digests compared as hexadecimal text. Every failure is thrown as a FatalError before the
 * path enters the set of checked bundles, so a refused path is examined again on the next call.
 */
#include "linux_install/driver/services/packages_bundle.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "core/common/md5.h"
#include "linux_install/engine/installer_errors.h"

namespace {

[[noreturn]] void Fail(const char* format, const char* argument) {
    FatalError error;
    error.Format(format, argument);
    throw error;
}

constexpr uint64_t kHeaderSize = 4096;
constexpr uint64_t kHashBlock = 0x20000;
constexpr size_t kDigestText = 32;

// Bundles whose header and MD5 were verified in this run.
std::set<std::string>& CheckedBundles() {
    static std::set<std::string> checked;
    return checked;
}

// The number after the first `key` of the header, or 0 when the key is missing.
long long HeaderNumber(const char* header, const char* key) {
    const char* at = strstr(header, key);
    // atoll stops at the first character that is no digit, so the rest of the script after the
    // number does no harm.
    return at != nullptr ? atoll(at + strlen(key)) : 0;
}

std::string Md5Hex(const uint8_t digest[Common::kMd5DigestSize]) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint32_t i = 0; i < Common::kMd5DigestSize; ++i) {
        // The high half of the byte comes first: 0x3f gives "3f". The digits are lower case, and
        // the comparison with the header's digest is exact.
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 15];
    }
    return text;
}

}  // namespace

void CheckPackagesBundle(ri_file& file, const std::string& path) {
    if (CheckedBundles().count(path) != 0) return;
    char header[kHeaderSize];
    if (!Read(file, header, kHeaderSize)) Fail("Read %s error.", path.c_str());
    // The string searches below need a terminator, so the last byte read is given up for it.
    header[kHeaderSize - 1] = '\0';
    static const char kShell[] = "#!/bin/bash";
    // A file that is no script is not remembered, and a later call reads its header again.
    if (strncmp(header, kShell, sizeof kShell - 1) != 0) return;

    const long long offset = HeaderNumber(header, "let INSTALLER_SIZE=");
    const long long size = HeaderNumber(header, "let INSTALLER_DATA_SIZE=");
    static const char kMd5Key[] = "INSTALLER_DATA_MD5=\"";
    const char* md5 = strstr(header, kMd5Key);
    if (md5 != nullptr) md5 += sizeof kMd5Key - 1;
    // Negative numbers are as invalid as missing ones: they would name no bytes of the file.
    if (offset <= 0 || size <= 0 || md5 == nullptr || strnlen(md5, kDigestText) < kDigestText)
        Fail("File %s has invalid content.", path.c_str());
    const std::string expected(md5, kDigestText);

    file.Seek(offset);
    Common::Md5Context context;
    Common::Md5Init(&context);
    std::unique_ptr<uint8_t[]> block(new uint8_t[kHashBlock]);
    // A size of 300000 is read as 131072, 131072 and 37856 bytes when the reads are full; `left`
    // falls by what was really read.
    for (uint64_t left = static_cast<uint64_t>(size); left != 0 && !file.error.Failed();) {
        uint64_t read = 0;
        file.Read(block.get(), left < kHashBlock ? left : kHashBlock, read);
        // Data that end early leave the loop without an error, and the digest of the shorter data
        // is then compared as usual.
        if (read == 0) break;
        Common::Md5Update(&context, block.get(), static_cast<uint32_t>(read));
        left -= read;
    }
    if (file.error.Failed()) Fail("%s MD5 calculation error.", path.c_str());
    uint8_t digest[Common::kMd5DigestSize];
    Common::Md5Final(&context, digest);
    const std::string computed = Md5Hex(digest);
    if (computed != expected) {
        FatalError error;
        error.Format("File %s has invalid content. MD5 is %s but must be %s.", path.c_str(),
                     computed.c_str(), expected.c_str());
        throw error;
    }
    CheckedBundles().insert(path);
    file.Rewind();
}

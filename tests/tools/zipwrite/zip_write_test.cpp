// The shared zip writer refuses what a zip without zip64 cannot hold instead of wrapping it.
#include "tools/zipwrite/zip_write.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using zipwrite::BuildZip;
using zipwrite::ZipMember;

// Members without data but with different names, m0, m1 and so on, so that only their number
// matters.
std::vector<ZipMember> EmptyMembers(size_t count) {
    std::vector<ZipMember> members;
    for (size_t i = 0; i < count; ++i) members.emplace_back("m" + std::to_string(i), "", 0);
    return members;
}

TEST(ZipWrite, FieldsThatWouldWrapAreRefused) {
    // 65536 is one more than a 16-bit length field can hold.
    const std::string too_long(0x10000, 'x');
    ZipMember long_name(too_long, "", 0);
    ZipMember long_extra("a", "", 0);
    long_extra.extra = too_long;
    ZipMember long_comment("a", "", 0);
    long_comment.comment = too_long;
    struct Case {
        const char* what;
        std::vector<ZipMember> members;
        std::string comment;
    };
    // Each row exceeds one limit and keeps the rest small, so the exception can only come from the
    // field it names.
    const Case cases[] = {
        {"65536 members", EmptyMembers(0x10000), ""},
        {"name", {long_name}, ""},
        {"extra field", {long_extra}, ""},
        {"member comment", {long_comment}, ""},
        {"archive comment", EmptyMembers(1), too_long},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(BuildZip(c.members, c.comment), std::length_error);
    }
}

TEST(ZipWrite, TheLargestFieldsStillFit) {
    // 65535 is the largest 16-bit value. Name, extra field and both comments take it together.
    const std::string longest(0xFFFF, 'x');
    ZipMember member(longest, "", 0);
    member.extra = longest;
    member.comment = longest;
    EXPECT_NO_THROW(BuildZip({member}, longest));
    // The end record's two counts hold 65535.
    const std::string zip = BuildZip(EmptyMembers(0xFFFF));
    // Without an archive comment the end record is the last 22 bytes. Its two 16-bit member counts
    // start at offset 8, so four bytes cover both.
    EXPECT_EQ(zip.substr(zip.size() - 22 + 8, 4), "\xff\xff\xff\xff");
}

}  // namespace

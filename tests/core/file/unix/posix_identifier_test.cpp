/*
 * Checks the_identifier, which keeps a UTF-16 name and optional raw bytes in one block shared by
 * its clones. The tests compare the addresses from GetName and GetBytes to see the sharing, then
 * destroy the users to see that the block outlives the original. Identifiers with an empty name
 * and a length of 0 share one static block instead.
 */
#include "core/file/unix/posix_identifier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

TEST(TheIdentifierTest, EmptyIdentifiersShareOneStaticBlock) {
    auto a = std::make_unique<the_identifier>(nullptr, nullptr, 0);
    // The length of 0 decides, so the byte pointer is not used.
    auto b = std::make_unique<the_identifier>(u"", "ignored", 0);
    EXPECT_EQ(a->GetName(), b->GetName());
    EXPECT_EQ(a->GetBytes(), nullptr);
    EXPECT_EQ(a->GetName()[0], u'\0');
    // Releasing every user of the static block never frees it.
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<file_identifier> clone(a->Clone());
        EXPECT_EQ(static_cast<the_identifier*>(clone.get())->GetName(), a->GetName());
    }
    const char16_t* shared = a->GetName();
    a.reset();
    b.reset();
    the_identifier again(u"", nullptr, 0);
    EXPECT_EQ(again.GetName(), shared);
    EXPECT_EQ(again.GetName()[0], u'\0');
}

TEST(TheIdentifierTest, NameAndBytesAreCopiedAndSharedByClones) {
    std::u16string name = u"caf\u00e9";
    // The length counts five bytes of text and the closing zero.
    std::string bytes("caf\xc3\xa9\0", 6);
    auto original = std::make_unique<the_identifier>(name.c_str(), bytes.data(), 6);
    // Both sources change after construction, so the checks below can pass only on copies.
    name = u"other";
    bytes.assign(6, 'x');
    EXPECT_EQ(std::u16string(original->GetName()), u"caf\u00e9");
    ASSERT_NE(original->GetBytes(), nullptr);
    // The bytes lie behind the name's zero unit.
    EXPECT_EQ(reinterpret_cast<const void*>(original->GetBytes()),
              reinterpret_cast<const void*>(original->GetName() + 5));
    EXPECT_EQ(std::memcmp(original->GetBytes(), "caf\xc3\xa9\0", 6), 0);

    std::unique_ptr<file_identifier> clone(original->Clone());
    auto* copy = static_cast<the_identifier*>(clone.get());
    EXPECT_EQ(copy->GetBytes(), original->GetBytes());
    // The block outlives the original while the clone holds it (ASan checks the reads).
    original.reset();
    EXPECT_EQ(std::u16string(copy->GetName()), u"caf\u00e9");
    EXPECT_EQ(std::memcmp(copy->GetBytes(), "caf\xc3\xa9\0", 6), 0);

    the_identifier name_only(u"n", nullptr, 0);
    EXPECT_EQ(name_only.GetBytes(), nullptr);
    EXPECT_EQ(std::u16string(name_only.GetName()), u"n");
}

}  // namespace

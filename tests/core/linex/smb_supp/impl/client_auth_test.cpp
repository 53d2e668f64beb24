/*
 * Pins down how credential handlers pack a user and password and when they hand them out. Each
 * test gets a handler from the default provider for one kind, then compares the status, the
 * capacity and the bytes in the caller's buffer. Buffers are filled with 0xAA where a stray or
 * missing write has to show.
 */
#include "core/linex/smb_supp/client_auth.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

TEST(ClientAuthTest, KindZeroPacksUserAndPasswordAsUtf16WithTheirZeros) {
    // Each string becomes little-endian UTF-16 with a two-byte zero after it, the user first. So
    // "u" and "p" take 4 + 4 = 8 bytes, and a null string packs like an empty one, giving 4 bytes
    // for two nulls.
    struct Case {
        const char16_t* user;
        const char16_t* password;
        std::vector<uint8_t> packed;
    } const kCases[] = {
        {u"u", u"p", {0x75, 0, 0, 0, 0x70, 0, 0, 0}},
        {nullptr, nullptr, {0, 0, 0, 0}},
        {u"", u"\u00e9", {0, 0, 0xe9, 0, 0, 0}},
        {u"\u4e2d", nullptr, {0x2d, 0x4e, 0, 0, 0, 0}},
    };
    for (const Case& c : kCases) {
        auto handler = GetDefaultClientAuthProvider().CreateHandler(0, nullptr, c.user, c.password);
        ASSERT_EQ(handler->GetCredentialsLength(), c.packed.size());
        std::vector<uint8_t> out(16, 0xAA);
        // Capacity goes in as the buffer's 16 bytes and must come back as the packed size, at most
        // 8 here.
        uint32_t capacity = static_cast<uint32_t>(out.size());
        ASSERT_EQ(handler->TakeCredentials(nullptr, nullptr, out.data(), &capacity), 0);
        EXPECT_EQ(capacity, c.packed.size());
        EXPECT_EQ(Bytes(out.data(), capacity), c.packed);
    }
}

TEST(ClientAuthTest, CredentialsAreHandedOutOnceAndOnlyWhereTheyFit) {
    auto handler = GetDefaultClientAuthProvider().CreateHandler(0, nullptr, u"u", u"p");
    uint8_t out[8];
    std::memset(out, 0xAA, sizeof out);
    // One byte short of the 8 needed. The refusal must not use up the credentials, since the next
    // call still gets them.
    uint32_t capacity = 7;
    EXPECT_EQ(handler->TakeCredentials(nullptr, nullptr, out, &capacity), 2);
    EXPECT_EQ(capacity, 7u);
    EXPECT_EQ(Bytes(out, sizeof out), std::vector<uint8_t>(8, 0xAA));  // nothing written
    capacity = 8;
    EXPECT_EQ(handler->TakeCredentials(nullptr, nullptr, out, &capacity), 0);
    EXPECT_EQ(Bytes(out, sizeof out), (std::vector<uint8_t>{0x75, 0, 0, 0, 0x70, 0, 0, 0}));
    // There is room enough this time, so the 2 can only mean that the credentials are already
    // gone.
    capacity = 8;
    EXPECT_EQ(handler->TakeCredentials(nullptr, nullptr, out, &capacity), 2);
}

TEST(ClientAuthTest, OtherKindsCarryNoCredentials) {
    struct Case {
        int32_t kind;
        // Status 0 here does not mean that bytes were written: the length is 0 and the capacity
        // stays at 8 for each kind, refused or not.
        int32_t taken;
    } const kCases[] = {{32, 0}, {64, 0}, {1, 2}, {-1, 2}};
    for (const Case& c : kCases) {
        auto handler = GetDefaultClientAuthProvider().CreateHandler(c.kind, nullptr, u"u", u"p");
        EXPECT_EQ(handler->GetCredentialsLength(), 0u) << c.kind;
        uint8_t out[8] = {};
        uint32_t capacity = sizeof out;
        EXPECT_EQ(handler->TakeCredentials(nullptr, nullptr, out, &capacity), c.taken) << c.kind;
        EXPECT_EQ(capacity, sizeof out) << c.kind;
    }
    EXPECT_EQ(GetDefaultClientAuthProvider().Query(), 64u);
}

}  // namespace

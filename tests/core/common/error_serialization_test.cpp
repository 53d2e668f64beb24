/*
 * Pins the byte form of an error chain and how much of a damaged one is still accepted. The bytes
 * are one version byte and then one record per error, from the head down to its causes. Some tests
 * send a chain through Serialize and Deserialize and compare; others build or damage the bytes by
 * hand and count the records that come back. A record that cannot be read ends the chain, and
 * those before it stay.
 */
#include "core/common/error_serialization.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/common/error_parameters.h"
#include "core/common/error_text.h"
#include "core/common/messages.h"

namespace Common {
namespace {

constexpr char kFile[] = "tests/core/common/error_serialization_test";

using Bytes = std::vector<unsigned char>;

Bytes Serialize(const Error& error) {
    uint32_t length = 0;
    const std::unique_ptr<unsigned char[]> bytes = SerializeError(error, length);
    return Bytes(bytes.get(), bytes.get() + length);
}

// Decodes from an exact-size heap copy, so that a read past the end is caught by the sanitizer.
Error Deserialize(const Bytes& bytes) {
    std::unique_ptr<unsigned char[]> copy(new unsigned char[bytes.size()]);
    // An empty vector may have a null data pointer, which memcpy must not get even for zero bytes.
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    return DeserializeError(copy.get(), static_cast<uint32_t>(bytes.size()));
}

size_t ChainLength(const Error& error) {
    size_t n = 0;
    for (const ErrorInfo* r = error.GetHead(); r != nullptr; r = r->next) ++n;
    return n;
}

void Append(Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

void AppendLe(Bytes& bytes, uint64_t value, int width) {
    // Low byte first: 0x40002 in width 4 becomes 02 00 04 00.
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

constexpr ErrorParameter kParameters[] = {{"path", false}, {"target", true}};
constexpr ErrorParameterKind kKind = {kParameters, 2, "path,target,$module"};

// A head with narrow and UTF-16 parameters and a two-line text, over a POSIX cause.
Error SampleChain() {
    // The last character of the target takes two UTF-16 units, which have to become one character
    // in the UTF-8 of the byte form and two units again afterwards.
    Error error = MakeParameterError<kKind>(0x40014, u"denied\non two lines",
                                            {"/opt/a\xc3\xa9", u"\u043f\U0001F600"},
                                            COMMON_ERROR_SITE(kFile, "Open", 716));
    // This adds the second record of the chain.
    error.AddPosixError(13);
    return error;
}

TEST(ErrorSerializationTest, EmptyErrorIsTheVersionByteAlone) {
    EXPECT_EQ(Serialize(Error()), Bytes{0x01});
    EXPECT_EQ(Deserialize(Bytes{0x01}).GetHead(), nullptr);
}

TEST(ErrorSerializationTest, WireFormatOfOneRecord) {
    const ErrorSite site = COMMON_ERROR_SITE("src/x", "F", 7);
    // The version byte stands once, before the first record. Code and site id take 4 + 8 bytes, so
    // the text starts at byte 13.
    Bytes expected{0x01};
    AppendLe(expected, 0x40002, 4);
    AppendLe(expected, site.id, 8);
    Append(expected, "\xc3\xa9");  // the text in UTF-8
    // Each entry is a zero-ended name, a type byte and the value: 'A' for a zero-ended narrow
    // text, 'N' for a number of 8 bytes. The source position travels in such entries too.
    Append(expected, "$module");
    expected.push_back('A');
    Append(expected, kModuleName);
    Append(expected, "$file");
    expected.push_back('A');
    Append(expected, "src/x");
    Append(expected, "$func");
    expected.push_back('A');
    Append(expected, "F");
    Append(expected, "$line");
    expected.push_back('N');
    AppendLe(expected, 7, 8);
    // An empty name closes the entry list and with it the record.
    expected.push_back(0);
    EXPECT_EQ(Serialize(Error(0x40002, u"\u00e9", site)), expected);
}

TEST(ErrorSerializationTest, RoundTripKeepsCodesTextsSitesAndParameters) {
    const Error original = SampleChain();
    const Error copy = Deserialize(Serialize(original));
    ASSERT_EQ(ChainLength(copy), 2u);
    EXPECT_EQ(GetErrorText(copy), GetErrorText(original));

    const ErrorInfo* head = copy.GetHead();
    EXPECT_EQ(head->site_id, original.GetHead()->site_id);
    EXPECT_EQ(head->line, 716);
    EXPECT_STREQ(head->function, "Open");
    EXPECT_STREQ(head->ops->GetParameterNames(head), "path,target,$module");
    EXPECT_STREQ(head->ops->GetNarrowParameter(head, "path"), "/opt/a\xc3\xa9");
    EXPECT_EQ(std::u16string(head->ops->GetWideParameter(head, "target")), u"\u043f\U0001F600");
    EXPECT_EQ(head->ops->GetNarrowParameter(head, "target"), nullptr);  // stored as 'W'
    EXPECT_EQ(head->ops->GetWideParameter(head, "missing"), nullptr);

    // The POSIX record keeps its code, its text and "code", now a stored number.
    const ErrorInfo* posix = head->next;
    EXPECT_EQ(posix->code, kPosixErrorCode);
    EXPECT_EQ(Error(posix->next).GetHead(), nullptr);
    // Wrapping an inner record in an Error gives access to that record's own text.
    EXPECT_EQ(Error(head->next).GetText(), Error(original.GetHead()->next).GetText());
    EXPECT_EQ(posix->ops->GetIntParameter(posix, "code"), 13u);
    EXPECT_EQ(posix->ops->GetNarrowParameter(posix, "code"), nullptr);
    EXPECT_STREQ(posix->ops->GetNarrowParameter(posix, "$module"), kModuleName);
    EXPECT_STREQ(posix->ops->GetParameterNames(posix), "code,$module");

    // Deserialized records clone with one memory copy, like every kind.
    Error shared = copy;
    // `shared` and `copy` hold the same record, so the new cause forces a clone. The last check
    // shows that `copy` kept its old cause.
    shared.SetCause(Error(0x40001, u"new cause", COMMON_ERROR_SITE(kFile, "T", 1)));
    EXPECT_NE(shared.GetHead(), copy.GetHead());
    EXPECT_EQ(shared.GetText(), copy.GetText());
    EXPECT_STREQ(shared.GetHead()->ops->GetNarrowParameter(shared.GetHead(), "path"),
                 "/opt/a\xc3\xa9");
    EXPECT_EQ(GetErrorText(copy), GetErrorText(original));
}

TEST(ErrorSerializationTest, OnlyTheSendersParametersAreAnswered) {
    // A record without any parameter: no "$module" fallback, an empty names list.
    Bytes bytes{0x01};
    AppendLe(bytes, 0x40005, 4);
    // No entries for file, function or line follow, so the id is all that tells the place: 99
    // appears as 0x63 in the error text.
    AppendLe(bytes, 99, 8);
    Append(bytes, "text");
    // The entry list is empty, so its closing zero follows the text directly.
    bytes.push_back(0);
    const Error error = Deserialize(bytes);
    const ErrorInfo* head = error.GetHead();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->code, 0x40005u);
    EXPECT_EQ(head->site_id, 99u);
    EXPECT_EQ(head->file, nullptr);
    EXPECT_EQ(head->function, nullptr);
    EXPECT_EQ(head->line, 0);
    EXPECT_STREQ(head->ops->GetParameterNames(head), "");
    EXPECT_EQ(head->ops->GetNarrowParameter(head, "$module"), nullptr);
    EXPECT_EQ(error.GetText(), u"text");
    EXPECT_EQ(GetErrorText(error), u"Error 0x40005: text\n| line: 0x63");
}

TEST(ErrorSerializationTest, SourceFilesAreInternedOnce) {
    const Bytes bytes = Serialize(Error(0x40001, u"x", COMMON_ERROR_SITE(kFile, "Read", 3)));
    const Error first = Deserialize(bytes);
    const Error second = Deserialize(bytes);
    ASSERT_NE(first.GetHead(), nullptr);
    ASSERT_NE(second.GetHead(), nullptr);
    EXPECT_NE(first.GetHead()->file, kFile);  // a copy of its own, not the sender's literal
    // These compare addresses, not characters: decoding the same names twice must give the same
    // stored copy.
    EXPECT_EQ(first.GetHead()->file, second.GetHead()->file);
    EXPECT_EQ(first.GetHead()->function, second.GetHead()->function);
}

// Every prefix of a two-record chain keeps exactly the records that end inside it.
TEST(ErrorSerializationTest, TruncationDropsTheCutRecordAndWhatFollows) {
    const Error original = SampleChain();
    const Bytes whole = Serialize(original);
    Error head_only = original;
    head_only.SetCause(Error());  // a clone of the shared head, without the cause
    // The version byte and the first record together; the second record starts at this offset.
    const size_t first_end = Serialize(head_only).size();
    ASSERT_LT(first_end, whole.size());
    for (size_t length = 0; length <= whole.size(); ++length) {
        const Error cut = Deserialize(Bytes(whole.begin(), whole.begin() + length));
        // Below first_end no record is complete, from there on one is, and the second needs the
        // very last byte, its closing zero.
        const size_t expected = (length >= first_end ? 1 : 0) + (length == whole.size() ? 1 : 0);
        EXPECT_EQ(ChainLength(cut), expected) << "length " << length;
    }
}

TEST(ErrorSerializationTest, DamagedRecordsAreDropped) {
    // This intact record comes first in each case, so a count of 1 means that just the damaged one
    // was dropped.
    const Bytes good = Serialize(Error(0x40001, u"first", COMMON_ERROR_SITE(kFile, "A", 1)));
    // A second record built by hand, with one named entry whose damage varies.
    struct Case {
        const char* what;
        Bytes text;
        Bytes entry;
        size_t records;
    };
    const auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
    // The short number has three bytes and the closing zero, 4 of the 8 it needs. C3 28 lacks a
    // continuation byte, and C0 80 is a two-byte form of the zero character, which UTF-8 forbids.
    // A comma in a name would make one parameter look like two in the names list.
    const std::vector<Case> cases = {
        {"valid", text("ok"), {'n', 0, 'A', 'v', 0}, 2},
        {"unknown type byte", text("ok"), {'n', 0, 'X', 'v', 0}, 1},
        {"a name holding the list separator", text("ok"), {'a', ',', 'b', 0, 'A', 'v', 0}, 1},
        {"number cut short", text("ok"), {'n', 0, 'N', 1, 2, 3}, 1},
        {"invalid UTF-8 text", {0xC3, 0x28}, {}, 1},
        {"invalid UTF-8 value", text("ok"), {'n', 0, 'W', 0xFF, 0}, 1},
        {"overlong UTF-8 value", text("ok"), {'n', 0, 'W', 0xC0, 0x80, 0}, 1},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        // The second record starts with its code and site id, without another version byte.
        AppendLe(bytes, 0x40002, 4);
        AppendLe(bytes, 5, 8);
        bytes.insert(bytes.end(), c.text.begin(), c.text.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), c.entry.begin(), c.entry.end());
        // This zero closes the entry list, so where the entry is empty the text is the only fault.
        bytes.push_back(0);
        EXPECT_EQ(ChainLength(Deserialize(bytes)), c.records) << c.what;
    }
}

TEST(ErrorSerializationTest, HeadersThatRefuseTheWholeInput) {
    Bytes valid = Serialize(Error(0x40001, u"x", COMMON_ERROR_SITE(kFile, "A", 1)));
    Bytes wrong_version = valid;
    wrong_version[0] = 0x02;
    Bytes zero_code = valid;
    // The code stands in bytes 1 to 4, behind the version byte.
    std::memset(zero_code.data() + 1, 0, 4);
    EXPECT_NE(Deserialize(valid).GetHead(), nullptr);
    EXPECT_EQ(Deserialize(wrong_version).GetHead(), nullptr);
    EXPECT_EQ(Deserialize(zero_code).GetHead(), nullptr);
    // Twelve bytes end one short of the 13 that version, code and site id take.
    EXPECT_EQ(Deserialize(Bytes(valid.begin(), valid.begin() + 12)).GetHead(), nullptr);
    EXPECT_EQ(DeserializeError(nullptr, 0).GetHead(), nullptr);
}

TEST(ErrorSerializationTest, ARecordWithCodeZeroEndsTheChain) {
    Bytes bytes = Serialize(SampleChain());
    const Bytes tail = Serialize(Error(0x40003, u"after", COMMON_ERROR_SITE(kFile, "B", 2)));
    // The version byte stands once per chain, so that of the tail is left out here and below.
    Bytes zero(tail.begin() + 1, tail.end());
    std::memset(zero.data(), 0, 4);
    bytes.insert(bytes.end(), zero.begin(), zero.end());
    // This record is intact but stands behind the zero code, so it is not reached: the count is 2,
    // not 3.
    bytes.insert(bytes.end(), tail.begin() + 1, tail.end());
    EXPECT_EQ(ChainLength(Deserialize(bytes)), 2u);
}

}  // namespace
}  // namespace Common

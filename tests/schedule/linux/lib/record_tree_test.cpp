// The serializer's field kinds and its walk over the tables: the text each kind writes and how it
// reads back, rows without an element or attribute, and the rows that carry one field twice.
#include "schedule/linux/lib/record_tree.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/common/byte_order.h"
#include "enterprise/common/strings/utf8.h"
#include "schedule/linux/lib/record_file.h"
#include "schedule/linux/lib/task_record.h"
#include "tests/schedule/linux/lib/task_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The cases compare fields as raw bytes, lowest byte first: 300 becomes 44, 1, 0, 0.
Bytes Le32(uint32_t value) {
    Bytes bytes(4);
    Common::StoreLe32(bytes.data(), value);
    return bytes;
}
Bytes Le64(uint64_t value) {
    Bytes bytes(8);
    Common::StoreLe64(bytes.data(), value);
    return bytes;
}
// The condition on 2 * i + 1 drops a unit that would fit by half. No terminator is written: bytes
// behind the text keep "rest", and 256 units in 512 bytes leave none.
Bytes Units(const std::u16string& text, size_t size, uint8_t rest) {
    Bytes bytes(size, rest);
    for (size_t i = 0; i < text.size() && 2 * i + 1 < size; ++i)
        Common::StoreLe16(&bytes[2 * i], text[i]);
    return bytes;
}

// One field of one kind at offset 4 of a 520-byte record.
struct KindCase {
    const char* name;
    uint32_t kind;
    // In bytes for each kind, so a text of 256 units has 512.
    uint64_t size;
    Bytes before;         // the field's bytes before the read (0xEE beyond them)
    std::u16string text;  // the value read
    Bytes after;          // the field afterwards
};

std::vector<KindCase> KindCases() {
    const Bytes zeros12(12, 0);
    // Twelve bytes of 9 with the first two replaced: a text of two numbers has to leave the other
    // ten alone.
    Bytes one_two(12, 9);
    one_two[0] = 1;
    one_two[1] = 2;
    const std::u16string long_command(256, u'x');
    // Numbers too large for their field keep the low bits: 300 becomes 300 - 256 = 44 in a byte,
    // and 4294967297 is 2^32 + 1, so it becomes 1. In "1  2" a number is read after each blank;
    // both reads reach the 2, which gives 1, 2, 2.
    return {
        {"Delay 300 as bytes", kFieldBytes, 2, {0, 0}, u"44 1", {44, 1}},
        {"the year 2024 as bytes", kFieldBytes, 2, {0, 0}, u"232 7", {232, 7}},
        {"two numbers into twelve bytes", kFieldBytes, 12, Bytes(12, 9), u"1 2", one_two},
        {"numbers past the field", kFieldBytes, 2, {0, 0}, u"1 2 3", {1, 2}},
        {"a byte's low eight bits", kFieldBytes, 2, {5, 5}, u"300 -1", {44, 255}},
        {"no number reads as 0", kFieldBytes, 2, {5, 5}, u"x", {0, 5}},
        {"two blanks: the next number after each", kFieldBytes, 3, {5, 5, 5}, u"1  2", {1, 2, 2}},
        {"kind 4 minus five", kFieldInt32, 4, Le32(7), u"-5", Le32(static_cast<uint32_t>(-5))},
        {"kind 4 with blanks and a sign", kFieldInt32, 4, Le32(7), u"  +12abc", Le32(12)},
        {"kind 4 without digits", kFieldInt32, 4, Le32(7), u"abc", Le32(0)},
        {"kind 5 minus one", kFieldUInt32, 4, Le32(7), u"-1", Le32(4294967295u)},
        {"kind 5 cut to 32 bits", kFieldUInt32, 4, Le32(7), u"4294967297", Le32(1)},
        {"kind 5 stops at a unit outside ASCII", kFieldUInt32, 4, Le32(7), u"1\u0661", Le32(1)},
        {"kind 7", kFieldInt64, 8, Le64(7), u"-9223372036854775808", Le64(0x8000000000000000ull)},
        {"kind 8", kFieldUInt64, 8, Le64(7), u"18446744073709551615", Le64(~0ull)},
        {"kind 0 zero-filled", kFieldChars, 6, Bytes(6, 9), u"ab", {'a', 'b', 0, 0, 0, 0}},
        {"kind 0 filling the field", kFieldChars, 3, Bytes(3, 9), u"abcd", {'a', 'b', 'c'}},
        {"kind 0 takes low bytes", kFieldChars, 3, Bytes(3, 9), u"\u0141b", {0x41, 'b', 0}},
        {"kind 2 keeps what follows the terminator",
         kFieldText16,
         8,
         Bytes(8, 9),
         u"ab",
         {'a', 0, 'b', 0, 0, 0, 9, 9}},
        {"kind 2 up to a zero unit",
         kFieldText16,
         8,
         Bytes(8, 9),
         std::u16string(u"a\0b", 3),
         {'a', 0, 0, 0, 9, 9, 9, 9}},
        {"an ExecCmd of 256 units has no terminator", kFieldText16, 512, Bytes(512, 9),
         long_command, Units(long_command, 512, 0)},
        {"a longer text is cut to the field",
         kFieldText16,
         6,
         Bytes(6, 9),
         u"abcd",
         {'a', 0, 'b', 0, 'c', 0}},
    };
}

// Fills two rows, so the caller's array needs room for both: the field, and the row with a null
// name that ends the table. Offset 4 leaves bytes in front of the field that a stray write would
// change.
FieldDescriptor Table(const KindCase& c, FieldDescriptor* rows) {
    rows[0] = {"F", nullptr, 4, c.size, c.kind};
    rows[1] = {nullptr, nullptr, 0, 0, 0};
    return rows[0];
}

TEST(RecordTreeTest, ReadsEachKindFromItsText) {
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.name);
        FieldDescriptor rows[2];
        Table(c, rows);
        Common::XmlTag root("Root");
        // The tree owns the element once it is inserted, so it is not deleted here.
        auto* element = new Common::XmlTag("F");
        root.InsertChildAtText(root.Text.end(), element);
        element->SetAttribute("value", c.text);
        // The largest field has 512 bytes, and 4 + 512 + 4 = 520 leaves four guard bytes on either
        // side of it.
        Bytes record(520, 0xEE);
        std::memcpy(&record[4], c.before.data(), c.before.size());
        ASSERT_EQ(ReadRecordFromTree(record.data(), rows, root), 0u);
        EXPECT_EQ(Bytes(record.begin() + 4, record.begin() + 4 + c.size), c.after);
        EXPECT_EQ(Bytes(record.begin(), record.begin() + 4), Bytes(4, 0xEE));
        // Everything behind the field has to keep 0xEE: 516 - 2 = 514 bytes for a field of two,
        // and still four for one of 512.
        EXPECT_EQ(Bytes(record.begin() + 4 + c.size, record.end()), Bytes(516 - c.size, 0xEE));
    }
}

std::u16string WrittenText(uint32_t kind, const Bytes& field) {
    FieldDescriptor rows[2] = {{"F", nullptr, 0, field.size(), kind}, {nullptr, nullptr, 0, 0, 0}};
    Common::XmlTag root("Root");
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(WriteRecordToTree(field.data(), rows, root), 0u);
    EXPECT_EQ(root.Children.size(), 1u);
    return root.Children.empty() ? u"" : root.Children[0]->GetAttribute("value", u"<none>");
}

TEST(RecordTreeTest, WritesEachKindAsItsText) {
    const std::u16string long_command(256, u'x');
    struct Case {
        uint32_t kind;
        Bytes field;
        std::u16string text;
    };
    // Kinds 0 and 2 end at a zero or at the end of the field, and an odd last byte is ignored:
    // 'a', 0, 'b' gives "a". The last two rows still produce an element and the result 0, but no
    // value.
    const Case kCases[] = {
        {kFieldBytes, {44, 1}, u"44 1"},
        {kFieldBytes, {232, 7}, u"232 7"},
        {kFieldBytes, Bytes(12, 0), u"0 0 0 0 0 0 0 0 0 0 0 0"},
        {kFieldBytes, {}, u""},
        {kFieldInt32, Le32(static_cast<uint32_t>(-5)), u"-5"},
        {kFieldUInt32, Le32(4294967295u), u"4294967295"},
        {kFieldInt64, Le64(0x8000000000000000ull), u"-9223372036854775808"},
        {kFieldUInt64, Le64(~0ull), u"18446744073709551615"},
        {kFieldChars, {'a', 0xE9, 0, 'z'}, u"a\u00e9"},
        {kFieldChars, {'a', 'b'}, u"ab"},
        {kFieldText16, {'a', 0, 0, 0, 'z', 0}, u"a"},
        {kFieldText16, Units(long_command, 512, 0), long_command},
        {kFieldText16, {'a', 0, 'b'}, u"a"},
        {kFieldRecord, Bytes(4, 1), u"<none>"},
        {99, Bytes(4, 1), u"<none>"},
    };
    for (const Case& c : kCases) EXPECT_EQ(WrittenText(c.kind, c.field), c.text) << c.kind;
}

TEST(RecordTreeTest, ReadsAndWritesAStringObject) {
    struct Holder {
        uint32_t number;
        std::string text;
    };
    // The size of the string's row is that of the object, not the length of its text.
    const FieldDescriptor rows[] = {
        {"Number", nullptr, offsetof(Holder, number), 4, kFieldUInt32},
        {"Text", nullptr, offsetof(Holder, text), sizeof(std::string), kFieldString},
        {nullptr, nullptr, 0, 0, 0},
    };
    // The explicit length 3 keeps the zero in the middle, which has to survive both directions,
    // unlike in the fixed character fields, where a zero ends the text.
    Holder holder{5, std::string("a\0\xe9", 3)};
    Common::XmlTag root("Root");
    ASSERT_EQ(WriteRecordToTree(&holder, rows, root), 0u);
    EXPECT_EQ(root.Children[1]->GetAttribute("value", u""), std::u16string(u"a\0\u00e9", 3));
    // Starts with other values, so the read has to replace the old text and not add to it.
    Holder read{0, "old"};
    ASSERT_EQ(ReadRecordFromTree(&read, rows, root), 0u);
    EXPECT_EQ(read.number, 5u);
    EXPECT_EQ(read.text, holder.text);
}

TEST(RecordTreeTest, KeepsFieldsWithoutAnElementOrAValue) {
    const task_file_record known = scheduler_test::KnownTaskFile();
    Common::XmlTag root("Root");
    ASSERT_EQ(WriteRecordToTree(&known, kTaskFileFields, root), 0u);
    Common::XmlTag* task = root.FindChild("Task");
    ASSERT_NE(task, nullptr);
    const std::unique_ptr<Common::XmlTag> guid(task->FindChild("Guid"));
    ASSERT_TRUE(task->RemoveChild(guid.get()));  // owned here from now on
    Common::XmlTag* read_only = task->FindChild("ReadOnly");
    // The element stays and loses its value, which is a different case from the elements removed
    // around it.
    read_only->FindChild("State")->Attributes.clear();
    const std::unique_ptr<Common::XmlTag> last(read_only->FindChild("Last"));
    ASSERT_TRUE(read_only->RemoveChild(last.get()));

    task_file_record record;
    // A fill that shows in any width: an untouched field reads as 0x77, 0x7777 or 0x77777777.
    std::memset(&record, 0x77, sizeof record);
    ASSERT_EQ(ReadRecordFromTree(&record, kTaskFileFields, root), 0u);
    EXPECT_EQ(record.Task.Flags, 17u);
    EXPECT_EQ(record.Task.Guid[0], 0x7777) << "no Guid element";
    EXPECT_EQ(record.Task.ReadOnly.State, 0x77) << "no value";
    EXPECT_EQ(record.Task.ReadOnly.Last.ExitCode, 0x77777777u) << "no Last element";
    // Two rows lead to this field, one inside Last and one directly under ReadOnly. The second
    // still fills it with the Last element gone.
    EXPECT_EQ(record.Task.ReadOnly.Last.Reserved1, 31u) << "the direct Reserved rows";
    EXPECT_EQ(record.Task.ReadOnly.LastTryType, 10);
}

// Both rows hold the same value when a record is written, so the texts are edited to differ, which
// shows the order of reading.
TEST(RecordTreeTest, LetsTheLaterOfTwoRowsOfOneFieldDecide) {
    std::string text;
    const task_file_record known = scheduler_test::KnownTaskFile();
    ASSERT_EQ(RecordToText(&known, kTaskFileFields, text), 0u);
    EXPECT_NE(text.find("<Op value=\"7\" />\r\n\t<Status value=\"7\" />"), std::string::npos);
    // Changes the first match and fails if there is none, so a change of the text's layout cannot
    // turn the edits into no-ops. The ASSERT leaves just the lambda.
    const auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("<Op value=\"7\"", "<Op value=\"8\"");
    // The four tabs before Reserved2 pick the pair inside Last; the row directly under ReadOnly is
    // one level higher and keeps its 31.
    replace("<Reserved1 value=\"31\" />\r\n\t\t\t\t<Reserved2",
            "<Reserved1 value=\"1\" />\r\n\t\t\t\t<Reserved2");
    task_file_record record;
    std::memset(&record, 0, sizeof record);
    ASSERT_EQ(RecordFromText(&record, kTaskFileFields, text), 0u);
    // Op stores 8 first and Status then puts 7 over it.
    EXPECT_EQ(record.Status, 7u) << "Status is read after Op";
    EXPECT_EQ(record.Task.ReadOnly.Last.Reserved1, 31u) << "ReadOnly's row is read after Last's";
    // The counter-check: Op is still 8, and changing Status alone changes the result to 9.
    replace("<Status value=\"7\"", "<Status value=\"9\"");
    ASSERT_EQ(RecordFromText(&record, kTaskFileFields, text), 0u);
    EXPECT_EQ(record.Status, 9u);
}

}  // namespace

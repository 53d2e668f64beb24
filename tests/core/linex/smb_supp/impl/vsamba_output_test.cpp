/*
 * Feeds single lines of helper output to the parsers and checks what they leave in the browser's
 * host, workgroup and share records. Fields are separated by single blanks, and blanks inside a
 * name arrive as \x20 escapes. Lines with missing or surplus fields have to be ignored without
 * leaving an entry. The parsers write into the shared browser, so the fixture resets it around
 * each test, and tests whose rows reuse a name reset it in between.
 */
#include "core/linex/smb_supp/impl/vsamba_output.h"

#include <gtest/gtest.h>

#include <string>

#include "core/linex/smb_supp/impl/smb_browser_detail.h"

namespace {

using HostInfo = SambaBrowserImpl::HostInfo;

// The browser's cache outlives a single test. Resetting it in both constructor and destructor
// keeps hosts of earlier tests out and leaves none for later ones.
class HelperOutputTest : public ::testing::Test {
protected:
    HelperOutputTest() { LinuxEx::detail::ResetSambaBrowserForTesting(); }
    ~HelperOutputTest() override { LinuxEx::detail::ResetSambaBrowserForTesting(); }

    // The host that a host-address line reports, cached under `requested` unless it is empty.
    static HostInfo* Parse(const std::string& line, const std::u16string& requested = u"") {
        // The query carries the requested name in and the resulting host out. For an ignored line
        // its host stays null, which is what the tests check for.
        HostQuery query;
        query.requested = requested;
        AddHostIP(line, &query);
        return query.host;
    }
};

TEST(UnescapeHelperTextTest, HexEscapesBecomeBytesAndEverythingElseStays) {
    // An escape needs a lower-case x and two hex digits, whose case does not matter. In the row
    // with two backslashes the first is not followed by x and stays, while the second starts \x41,
    // so the result is a backslash and "A". Decoding yields bytes, so \xc3\xA9 becomes the two
    // UTF-8 bytes of one character.
    struct Case {
        const char* field;
        const char* text;
    } const kCases[] = {
        {"a\\x20b", "a b"},
        {"\\x41\\x62", "Ab"},
        {"caf\\xc3\\xA9", "caf\xc3\xa9"},
        {"\\xzz", "\\xzz"},
        {"\\x2z", "\\x2z"},
        {"end\\x2", "end\\x2"},
        {"\\x", "\\x"},
        {"trailing\\", "trailing\\"},
        {"\\\\x41", "\\A"},
        {"\\X41", "\\X41"},
        {"", ""},
    };
    for (const Case& c : kCases) EXPECT_EQ(UnescapeHelperText(c.field), c.text) << c.field;
}

TEST_F(HelperOutputTest, HostAddressLines) {
    // The fields are address, name, workgroup and master mark. Two blanks in a row mean an empty
    // name, and the address then serves as the name. Only a capital M sets the master state; "-"
    // and "m" leave it 0. A fifth field, a missing or empty mark and a mark of two characters make
    // the line invalid.
    struct Case {
        const char* line;
        const char16_t* name;  // null: the line is ignored
        const char* address;
        int32_t master_state;
        const char16_t* workgroup;
    } const kCases[] = {
        {"10.0.0.5 FILESRV WG M", u"FILESRV", "10.0.0.5", 1, u"WG"},
        {"10.0.0.6  WG M", u"10.0.0.6", "10.0.0.6", 1, u"WG"},
        {"10.0.0.7 plain Office -", u"PLAIN", "10.0.0.7", 0, u"Office"},
        {"10.0.0.8 two\\x20words WG\\x20B m", u"TWO WORDS", "10.0.0.8", 0, u"WG B"},
        {"10.0.0.9 H WG M X", nullptr, "", 0, nullptr},
        {"10.0.0.9 H WG", nullptr, "", 0, nullptr},
        {"10.0.0.9 H WG MM", nullptr, "", 0, nullptr},
        {"10.0.0.9 H WG ", nullptr, "", 0, nullptr},
        {"", nullptr, "", 0, nullptr},
    };
    for (const Case& c : kCases) {
        HostInfo* host = Parse(c.line);
        if (c.name == nullptr) {
            EXPECT_EQ(host, nullptr) << c.line;
            continue;
        }
        // This must stop the test, as the lines below read through the pointer.
        ASSERT_NE(host, nullptr) << c.line;
        EXPECT_EQ(host->name, c.name) << c.line;
        EXPECT_EQ(host->address, c.address);
        EXPECT_EQ(host->master_state, c.master_state) << c.line;
        ASSERT_NE(host->workgroup, nullptr);
        EXPECT_EQ(host->workgroup->name, c.workgroup);
    }
}

TEST_F(HelperOutputTest, NamesDifferingInCaseAreOneHostUnderTheUpperCasedName) {
    HostInfo* first = Parse("10.0.0.5 fileSrv WG -");
    HostInfo* second = Parse("10.0.0.6 FILESRV wg M");
    ASSERT_NE(first, nullptr);
    // The same pointer proves that the second line updated the existing host. Address and master
    // state follow the newer line, while the workgroup keeps its first spelling and lists the host
    // once.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->name, u"FILESRV");
    EXPECT_EQ(first->address, "10.0.0.6");
    EXPECT_EQ(first->master_state, 1);
    EXPECT_EQ(first->workgroup->name, u"WG");  // as first reported
    EXPECT_EQ(first->workgroup->hosts.size(), 1u);
}

TEST_F(HelperOutputTest, RequestedNameIsTheCacheNameAndADifferentReplyTheNetBiosName) {
    // The reply is compared with the requested name as typed, including case. "fileSrv" answered
    // by "FILESRV" therefore fills the NetBIOS name even though it equals the cache name, while
    // "EXACT" answered by "EXACT" leaves it empty.
    struct Case {
        const char16_t* requested;
        const char* line;
        const char16_t* name;
        const char16_t* netbios_name;
    } const kCases[] = {
        {u"", "10.0.0.5 FileSrv WG M", u"FILESRV", u"FileSrv"},
        {u"fileSrv", "10.0.0.5 FILESRV WG M", u"FILESRV", u"FILESRV"},
        {u"ALIAS", "10.0.0.6 REALNAME WG -", u"ALIAS", u"REALNAME"},
        {u"EXACT", "10.0.0.7 EXACT WG -", u"EXACT", u""},
    };
    for (const Case& c : kCases) {
        // Two rows end up under FILESRV, so each row starts with an empty cache.
        LinuxEx::detail::ResetSambaBrowserForTesting();
        HostInfo* host = Parse(c.line, c.requested);
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->name, c.name) << c.line;
        EXPECT_EQ(host->netbios_name, c.netbios_name) << c.line;
    }
    // Without a context the host is cached all the same.
    LinuxEx::detail::ResetSambaBrowserForTesting();
    AddHostIP("10.0.0.8 NOCONTEXT WG -", nullptr);
    EXPECT_TRUE(LinuxEx::detail::HasResolveCacheEntryForTesting(u"NOCONTEXT"));
}

TEST_F(HelperOutputTest, HostListLinesRecordTheirMaster) {
    HostInfo* master = Parse("10.0.0.1 MASTER WG M");
    ASSERT_NE(master, nullptr);
    // These lines hold name, workgroup and a comment that may contain blanks. "ignored WG" has no
    // blank after the workgroup and " WG empty" has no name, so both are dropped.
    AddHost("member WG comment with blanks", master);
    AddHost("solo\\x20host Other x", master);
    AddHost("ignored WG", master);
    AddHost(" WG empty", master);
    Common::Error error;
    auto* member = dynamic_cast<HostInfo*>(
        GetSambaBrowser()->ResolveHost(u"member", error, master->workgroup, nullptr));
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->source_master, master);
    EXPECT_EQ(member->address, "");
    EXPECT_EQ(member->master_state, 0);
    // The master and "member" make two. "solo host" belongs to the workgroup Other and is not
    // counted here.
    EXPECT_EQ(master->workgroup->hosts.size(), 2u);
    ASSERT_TRUE(LinuxEx::detail::HasResolveCacheEntryForTesting(u"SOLO HOST"));
    EXPECT_FALSE(LinuxEx::detail::HasResolveCacheEntryForTesting(u"IGNORED"));
}

TEST_F(HelperOutputTest, ShareLines) {
    HostInfo* host = Parse("10.0.0.5 FILESRV WG -");
    ASSERT_NE(host, nullptr);
    // The first blank ends the share name and everything after it is the description, further
    // leading blanks included. Bytes that are not valid UTF-8 become U+FFFD. The key is the
    // upper-cased name, so "public renamed" replaces the entry that "Public" made.
    struct Case {
        const char* line;
        const char16_t* key;
        const char16_t* name;
        const char16_t* description;
    } const kCases[] = {
        {"Public Files for everyone", u"PUBLIC", u"Public", u"Files for everyone"},
        {"Empty ", u"EMPTY", u"Empty", u""},
        {"two\\x20words  leading blank", u"TWO WORDS", u"two words", u" leading blank"},
        {"caf\\xff bad\\xc3 bytes", u"CAF\uFFFD", u"caf\uFFFD", u"bad\uFFFD bytes"},
        {"public renamed", u"PUBLIC", u"public", u"renamed"},
    };
    for (const Case& c : kCases) {
        AddShareLine(c.line, host);
        const auto found = host->shares.find(c.key);
        ASSERT_NE(found, host->shares.end()) << c.line;
        EXPECT_EQ(found->second.name, c.name) << c.line;
        EXPECT_EQ(found->second.description, c.description) << c.line;
        EXPECT_TRUE(found->second.checked);
        EXPECT_EQ(found->second.host, host);
    }
    AddShareLine("NoBlank", host);
    AddShareLine(" nameless", host);
    // Five valid lines leave four shares because two have the key PUBLIC. The two lines above, one
    // without a blank and one without a name, add nothing.
    EXPECT_EQ(host->shares.size(), 4u);
}

}  // namespace

/*
 * Checks how helper exit statuses turn into chains of error records for status queries, share
 * listings and mounts. Chain flattens an error from its head to its last cause into Record values,
 * which are compared as a whole, so the order and number of causes count as much as codes and
 * texts. Each table pairs a status with its expected chain, built from the shared records
 * kHostDown and kRemoteOutOfMemory. The same status can give different chains depending on the
 * operation.
 */
#include "core/linex/smb_supp/impl/vsamba_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/common/error_text.h"
#include "core/common/messages.h"
#include "tests/support/error_expect.h"

namespace {

constexpr char kSource[] = "core/linex/smb_supp/impl/smb_browser";

// One record of a chain: its code, its text and its parameters ("name=value", "$module" left
// out).
struct Record {
    // The code, text and parameters are copied out of the error, so expected chains can be written
    // as plain literals and compared with ==.
    uint32_t code;
    std::u16string text;
    std::vector<std::string> parameters;
    bool operator==(const Record& other) const {
        return code == other.code && text == other.text && parameters == other.parameters;
    }
};

// GoogleTest uses this operator to print records when a comparison fails. Characters outside ASCII
// appear as '?', so two texts that differ only there look alike in the output although they
// compare unequal.
std::ostream& operator<<(std::ostream& out, const Record& record) {
    out << std::hex << "0x" << record.code << std::dec << " \"";
    for (const char16_t c : record.text) out << (c < 0x80 ? static_cast<char>(c) : '?');
    out << "\"";
    for (const std::string& parameter : record.parameters) out << " " << parameter;
    return out;
}

// A null text gives an empty string. Characters are cut to one byte, so this suits ASCII values
// such as the host names used here.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) out += static_cast<char>(*text);
    return out;
}

std::vector<Record> Chain(const Common::Error& error) {
    std::vector<Record> chain;
    for (const Common::ErrorInfo* r = error.GetHead(); r != nullptr; r = r->next) {
        Record record{r->code, {}, {}};
        r->ops->GetText(r, record.text);
        const std::string names = r->ops->GetParameterNames(r);
        size_t at = 0;
        // The names come as one comma-separated string. For "$module,hostName", 16 characters
        // long, the first pass ends at 7, the second starts at 8 and ends at 16, and at = 17 stops
        // the loop. An empty string gives one empty name, which is skipped below.
        for (size_t end; at <= names.size(); at = end + 1) {
            end = names.find(',', at);
            if (end == std::string::npos) end = names.size();
            const std::string name = names.substr(at, end - at);
            if (name == "hostName") {
                record.parameters.push_back(name + "=" +
                                            Narrow(r->ops->GetWideParameter(r, name.c_str())));
            } else if (name == "Status") {
                // The cast to a signed type makes a status of -1 read "Status=-1".
                record.parameters.push_back(
                    name + "=" +
                    std::to_string(static_cast<int64_t>(r->ops->GetIntParameter(r, name.c_str()))));
            } else if (name != "$module" && !name.empty()) {
                // Other parameters are recorded by name alone, which is why kHostDown lists just
                // "code".
                record.parameters.push_back(name);
            }
        }
        chain.push_back(record);
    }
    return chain;
}

std::u16string Message(uint32_t number) { return Common::GetMessageText(number); }

std::u16string HostDownText() {
    // The expected text is taken from strerror, so the test does not depend on the C library's
    // wording. The bytes are widened one by one, which is right for ASCII text.
    const std::string text = std::strerror(EHOSTDOWN);
    return std::u16string(text.begin(), text.end());
}

const Record kHostDown = {Common::kPosixErrorCode, HostDownText(), {"code"}};
const Record kRemoteOutOfMemory = {
    0x59002F, u"The remote host returns the 'OUT_OF_MEMORY' error.", {}};

TEST(VsambaErrorsTest, StatusQueryErrors) {
    const Record head = {
        0x590051, u"Failed to resolve the host name due to a network error.", {"hostName=FILESRV"}};
    // Status 6 ends in the system's host-down error and 12 in the remote out-of-memory record,
    // both below "Network disconnected". -1, the result for a helper that was killed, must give
    // the same chain as 127.
    struct Case {
        int status;
        std::vector<Record> chain;
    } const kCases[] = {
        {5, {head, {0x40014, u"Access to the file is denied.", {}}}},
        {6, {head, {0x40015, u"Network disconnected.", {}}, kHostDown}},
        {12, {head, {0x40015, u"Network disconnected.", {}}, kRemoteOutOfMemory}},
        {127, {head, {0x40011, u"The specified file does not exist.", {}}}},
        {-1, {head, {0x40011, u"The specified file does not exist.", {}}}},
    };
    for (const Case& c : kCases) {
        const Common::Error error = GetVsambaError(c.status, u"FILESRV");
        EXPECT_EQ(Chain(error), c.chain) << c.status;
        // The head record must also carry the fixed origin, whichever status led to it.
        EXPECT_TRUE(
            test_support::ErrorIs(error, {0x590051, 2786, kSource, "GetVsambaError", 1420}));
    }
    // The whole text names the host and every cause.
    const std::u16string text = Common::GetErrorText(GetVsambaError(6, u"FILESRV"));
    for (const std::u16string& part :
         {Message(2786), std::u16string(u"FILESRV"), Message(2241), HostDownText()})
        EXPECT_NE(text.find(part), std::u16string::npos);
}

TEST(VsambaErrorsTest, ShareListingErrors) {
    const Record not_ready = {0x4000B, u"The drive is not ready.", {}};
    // The status is kept as a parameter of the record, so 127, 1 and -1 give chains that differ
    // only in that value.
    const auto helper_failed = [](int status) {
        return Record{0x590052,
                      u"The vsamba command execution has failed.",
                      {"Status=" + std::to_string(status)}};
    };
    // Here status 6 is headed by "not ready", whereas a status query reports the network as
    // disconnected for it. Status 12 has the disconnected record in both.
    struct Case {
        int status;
        std::vector<Record> chain;
    } const kCases[] = {
        {6, {not_ready, kHostDown}},
        {12, {{0x40015, u"Network disconnected.", {}}, kRemoteOutOfMemory}},
        {127, {not_ready, helper_failed(127)}},
        {1, {not_ready, helper_failed(1)}},
        {-1, {not_ready, helper_failed(-1)}},
    };
    for (const Case& c : kCases) {
        const Common::Error error = GetShareListingError(c.status);
        EXPECT_EQ(Chain(error), c.chain) << c.status;
        EXPECT_STREQ(error.GetHead()->function, "EnumerateShares");
    }
}

TEST(VsambaErrorsTest, MountErrorsNameTheShare) {
    // The share's name is part of the message text and not a parameter, so the expected head
    // record has an empty parameter list.
    const std::u16string text = Message(2785) + u" 'Share'.";
    const Record not_ready = {0x4000B, u"The drive is not ready.", {}};
    // Statuses without a meaning of their own, such as 127 and 32, stop at "not ready". Unlike in
    // a share listing, no record with the status follows.
    struct Case {
        int status;
        std::vector<Record> chain;
    } const kCases[] = {
        {6, {{0x590050, text, {}}, not_ready, kHostDown}},
        {12, {{0x590050, text, {}}, {0x40015, u"Network disconnected.", {}}, kRemoteOutOfMemory}},
        {127, {{0x590050, text, {}}, not_ready}},
        {32, {{0x590050, text, {}}, not_ready}},
    };
    for (const Case& c : kCases) {
        const Common::Error error =
            MakeMountShareError(COMMON_ERROR_SITE(kSource, "MountShare", 1930), u"Share",
                                GetMountStatusError(c.status));
        EXPECT_EQ(Chain(error), c.chain) << c.status;
        EXPECT_STREQ(error.GetHead()->file, kSource);
        EXPECT_STREQ(error.GetHead()->function, "MountShare");
    }
    // The message is pinned at both ends: its first 31 characters are the sentence about the
    // failure and its last 20 the quoted share name.
    EXPECT_EQ(text.substr(0, 31), u"Failed to mount the SMB share. ");
    EXPECT_EQ(text.substr(text.size() - 20), u"Share name: 'Share'.");
}

}  // namespace

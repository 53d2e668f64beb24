/*
 * Drives the OAuth2 device flow end to end against a loopback TLS server and a screen that plays
 * prepared events. A test fills a JSON script of replies per route and hands it to the server with
 * Serve(). It then runs the flow, whose poller thread asks for the token while the screen decides
 * when the user acts, cancels or sees the poller finish. The outcome is read back from the token,
 * the screen's counters, the server's request list, the dialogs and the log. Several settings are
 * global to the process, so tests that change them put them back.
 */
#include "linux_install/registration/device_flow.h"

#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "core/linex/desktop_opener_detail.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/registration/device_authorization.h"
#include "linux_install/registration/register_helper.h"
#include "tests/linux_install/registration/registration_test_env.h"
#include "tests/support/scoped_env.h"

namespace {

using test_support::Fake;
using test_support::LoopbackHttpServer;

// The length of one "second" of polling in these tests: a server interval of 1 means 20 ms, and an
// interval of 600 means 12 s.
constexpr uint32_t kPollSecondMs = 20;
const char kDeviceCode[] = "DEV-secret-1";
// The quote, semicolon and command substitution are deliberate: if a shell ever parsed the token,
// it could create a file named "pwned", which the last test looks for.
const char kAccessToken[] = "acc'ess;$(touch pwned)";

// A screen that plays its events in order; kPollerDone first waits (10 s at most) for the pipe.
// Without events left it cancels.
class ScriptedScreen : public DeviceFlowScreen {
public:
    explicit ScriptedScreen(std::deque<Event> events) : events_(std::move(events)) {}

    void Open(int watch_fd) override {
        watch_fd_ = watch_fd;
        ++opens;
    }
    Event Run() override {
        if (events_.empty()) return kCancel;
        const Event event = events_.front();
        events_.pop_front();
        if (event == kPollerDone) {
            // Only tests that the descriptor is readable and takes nothing out of it, so whatever
            // the poller wrote is left for the flow. After a timeout the expectation fails, but
            // the event is still returned and the test goes on.
            pollfd readable{watch_fd_, POLLIN, 0};
            EXPECT_EQ(poll(&readable, 1, 10000), 1) << "the poller never finished";
        }
        return event;
    }
    void ShowInfo(const DeviceAuthorizationData& data, int64_t, int) override {
        shown_codes.push_back(data.user_code);
    }
    void Close() override { ++closes; }

    // Tests compare these to check that a flow which fails before it has a device code never opens
    // the screen, and that a flow which got that far closes it exactly once.
    int opens = 0;
    int closes = 0;
    std::vector<std::string> shown_codes;

private:
    std::deque<Event> events_;
    int watch_fd_ = -1;
};

// One scripted reply. The body is serialized to text first, so the server's script holds it as a
// string within the JSON; a plain string passed as body is therefore sent with its JSON quotes.
Json::Value Reply(int status, const Json::Value& body) {
    Json::Value reply;
    reply["status"] = status;
    reply["body"] = Json::writeString(Json::StreamWriterBuilder(), body);
    return reply;
}

// What the device endpoint answers. The flow sees "{port}" already replaced by the server's real
// port: the log line checked in PollsUntilTheTokenArrives has server_.Url() in its place. The
// interval is counted in poll seconds of kPollSecondMs.
Json::Value DeviceData(const std::string& user_code, uint32_t interval) {
    Json::Value data;
    data["device_code"] = kDeviceCode;
    data["user_code"] = user_code;
    data["verification_uri"] = "https://localhost:{port}/verify";
    data["verification_uri_complete"] = "https://localhost:{port}/approve?user_code=" + user_code;
    data["expires_in"] = 600;
    data["interval"] = interval;
    return data;
}

// The token endpoint reports "not yet", "slower" and "expired" alike as status 400; only the error
// string tells the flow whether to go on polling, fetch a new code or give up.
Json::Value Error(const char* error) {
    Json::Value body;
    body["error"] = error;
    return Reply(400, body);
}

Json::Value Token() {
    Json::Value body;
    body["access_token"] = kAccessToken;
    body["token_type"] = "Bearer";
    return Reply(200, body);
}

// Shortens the poll second, trusts the test certificate authority and scripts the discovery
// document that names the two endpoints. Its route starts with /bc because the flow appends that
// to the server's address. A test adds its own device and token replies and must call Serve()
// before running the flow.
class DeviceFlowTest : public registration_test::RegistrationTest {
protected:
    DeviceFlowTest() {
        detail::SetPollSecondForTest(kPollSecondMs);
        detail::SetTrustStoreForTest(test_support::GetTestCertificates().ca);
        Json::Value configuration;
        configuration["device_authorization_endpoint"] = "https://localhost:{port}/device";
        configuration["token_endpoint"] = "https://localhost:{port}/token";
        script_["GET /bc/.well-known/openid-configuration"].append(Reply(200, configuration));
    }
    // Both overrides belong to the process and not to the fixture, so without this reset later
    // tests in the same binary would run with them.
    ~DeviceFlowTest() override {
        detail::SetPollSecondForTest(0);
        detail::SetTrustStoreForTest("");
    }

    // Sends the script as it is now. Later changes to script_ reach the server only through
    // another call.
    void Serve() { server_.SetReplies(Json::writeString(Json::StreamWriterBuilder(), script_)); }
    // Compares the whole target, query included, and ignores the method: "/approve?user_code=U1"
    // is not counted as "/approve". Each comparison adds 0 or 1.
    size_t RequestsTo(const std::string& target) const {
        size_t count = 0;
        for (const auto& request : server_.Requests()) count += request.target == target;
        return count;
    }
    bool Run(ScriptedScreen& screen, std::string& token) {
        return RunDeviceAuthorizationFlow(server_.Url(), server_.port(), screen, token);
    }
    // Searches for the token's first characters only, so that a token cut short in the log is
    // found too.
    void ExpectNoSecretInTheLog() const {
        EXPECT_EQ(log_.Text().find(kDeviceCode), std::string::npos);
        EXPECT_EQ(log_.Text().find("acc'ess"), std::string::npos);
    }

    LoopbackHttpServer server_{LoopbackHttpServer::Tls::kServer};
    Json::Value script_;
};

// A trailing slash is not doubled, and an empty address stays empty instead of turning into "/bc".
TEST(DeviceFlowUrl, GetsBcAfterOneSlash) {
    EXPECT_EQ(MakeDeviceFlowUrl("https://reg.example"), "https://reg.example/bc");
    EXPECT_EQ(MakeDeviceFlowUrl("https://reg.example/"), "https://reg.example/bc");
    EXPECT_EQ(MakeDeviceFlowUrl(""), "");
}

// The clock hook is given a lambda without captures, which can read the current time only from a
// variable with static storage.
int64_t g_now = 0;

TEST(DeviceFlowTexts, CountdownAndConnectionError) {
    Registration::detail::SetClockForTesting([] { return g_now; });
    struct Case {
        int64_t now;
        const char* text;
    };
    // The code is issued at 1000 and lives 3725 s, which is 1 h 2 min 5 s, so it expires at 4725.
    // At 1001 there are 3724 s left, or 01:02:04; from 4725 on the countdown stays at zero and
    // never turns negative.
    const Case kCases[] = {{1000, "U-1 (expires in 01:02:05)"},
                           {1001, "U-1 (expires in 01:02:04)"},
                           {4724, "U-1 (expires in 00:00:01)"},
                           {4725, "U-1 (expires in 00:00:00)"},
                           {9000, "U-1 (expires in 00:00:00)"}};
    for (const Case& c : kCases) {
        g_now = c.now;
        EXPECT_EQ(FormatExpiryCountdown("U-1", 1000, 3725), c.text);
    }
    Registration::detail::SetClockForTesting(nullptr);
    // The byte E9 followed by "g" is not valid UTF-8, yet it must come out as the Latin-1 letter
    // U+00E9 and not be dropped. The escape ends before "g" because that is no hex digit.
    EXPECT_EQ(FormatConnectionError("https://r\xE9g/bc", 404),
              u"Failed to connect to machine 'https://r\u00e9g/bc'. HTTP status code: 404.");
    const std::u16string text = u"kept";
    // The second argument is a separate temporary with the same characters, so equal content must
    // give equal results.
    EXPECT_EQ(KeepFormattedText(text), KeepFormattedText(std::u16string(u"kept")));
}

// Neither "authorization_pending" nor "slow_down" ends the polling, so the token comes with the
// third request. The kOther event in between must leave the flow running.
TEST_F(DeviceFlowTest, PollsUntilTheTokenArrives) {
    script_["POST /device"].append(Reply(200, DeviceData("U1", 1)));
    script_["POST /token"].append(Error("authorization_pending"));
    script_["POST /token"].append(Error("slow_down"));
    script_["POST /token"].append(Token());
    Serve();
    ScriptedScreen screen(
        {DeviceFlowScreen::kShowInfo, DeviceFlowScreen::kOther, DeviceFlowScreen::kPollerDone});
    std::string token;
    EXPECT_TRUE(Run(screen, token));
    EXPECT_EQ(token, kAccessToken);
    EXPECT_EQ(screen.shown_codes, std::vector<std::string>{"U1"});
    EXPECT_EQ(screen.opens, 1);
    EXPECT_EQ(screen.closes, 1);
    EXPECT_EQ(RequestsTo("/token"), 3u);
    const std::string port = std::to_string(server_.port());
    EXPECT_EQ(LogLines("BC url:<" + server_.Url() + "/bc> port:<" + port + ">").size(), 1u);
    // The device code is logged as asterisks of the same length, 12 for "DEV-secret-1", while the
    // user code, which is shown on the screen anyway, appears in full.
    EXPECT_EQ(
        LogLines("Got device authorization data: dev:<" + std::string(strlen(kDeviceCode), '*') +
                 ">, user:<U1>, verUri:<" + server_.Url() + "/verify>")
            .size(),
        1u);
    EXPECT_EQ(LogLines("Finished auth polling, status: 0, code: 200, data:").size(), 1u);
    EXPECT_EQ(LogLines("Token acquired, starting actual registration").size(), 1u);
    ExpectNoSecretInTheLog();
}

// The expired code makes the flow request a second one by itself. The screen shows U1 and then U2,
// and is closed only once, at the end.
TEST_F(DeviceFlowTest, AnExpiredCodeIsReplacedByANewOne) {
    script_["POST /device"].append(Reply(200, DeviceData("U1", 1)));
    script_["POST /device"].append(Reply(200, DeviceData("U2", 1)));
    script_["POST /token"].append(Error("expired_token"));
    script_["POST /token"].append(Token());
    Serve();
    ScriptedScreen screen({DeviceFlowScreen::kShowInfo, DeviceFlowScreen::kPollerDone,
                           DeviceFlowScreen::kShowInfo, DeviceFlowScreen::kPollerDone});
    std::string token;
    EXPECT_TRUE(Run(screen, token));
    EXPECT_EQ(token, kAccessToken);
    EXPECT_EQ(screen.shown_codes, (std::vector<std::string>{"U1", "U2"}));
    EXPECT_EQ(RequestsTo("/device"), 2u);
    EXPECT_EQ(screen.closes, 1);
    EXPECT_EQ(LogLines("Finished auth polling, status: 2, code: 400").size(), 1u);
    ExpectNoSecretInTheLog();
}

TEST_F(DeviceFlowTest, CancelDuringAWaitReturnsAtOnce) {
    // A wait of 600 poll seconds (12 s) that Cancel must cut short.
    script_["POST /device"].append(Reply(200, DeviceData("U1", 600)));
    script_["POST /token"].append(Error("authorization_pending"));
    Serve();
    // Both rounds use the same script, so the single device reply and the single token reply have
    // to serve two runs.
    for (bool wait_for_first_poll : {false, true}) {
        SCOPED_TRACE(wait_for_first_poll);
        // With no events, the first Run() already returns kCancel.
        ScriptedScreen screen({});
        const auto begin = std::chrono::steady_clock::now();
        // Starts with a leftover value to show that a cancelled flow clears the caller's token
        // instead of leaving it untouched.
        std::string token = "old";
        if (wait_for_first_poll) {
            // The cancel comes while the poller waits between polls.
            struct WaitingScreen : ScriptedScreen {
                // The number of polls is taken before the flow starts, because the server's
                // request list may already hold polls from earlier; only a change from that number
                // means that this run has polled.
                WaitingScreen(const LoopbackHttpServer& server, size_t polls_before)
                    : ScriptedScreen({}), server_(server), polls_before_(polls_before) {}
                Event Run() override {
                    // Waits up to 5 s (500 times 10 ms) for the first poll to reach the server.
                    // After it the poller has a 12 s wait ahead, which is when the cancel arrives.
                    for (int i = 0; i < 500 && Polls() == polls_before_; ++i) usleep(10000);
                    return kCancel;
                }
                size_t Polls() const {
                    size_t count = 0;
                    for (const auto& request : server_.Requests())
                        count += request.target == "/token";
                    return count;
                }
                const LoopbackHttpServer& server_;
                size_t polls_before_;
            } waiting(server_, RequestsTo("/token"));
            EXPECT_FALSE(Run(waiting, token));
            EXPECT_EQ(waiting.closes, 1);
        } else {
            // The cancel may come before the poller thread runs at all.
            EXPECT_FALSE(Run(screen, token));
            EXPECT_EQ(screen.closes, 1);
        }
        EXPECT_EQ(token, "");
        // The limit lies well below the 12 s wait, so a flow that sat out the wait before
        // returning would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    }
    // Two runs were cancelled, so each message appears twice, also when the cancel came before any
    // poll.
    EXPECT_EQ(LogLines("Registration was cancelled by user").size(), 2u);
    EXPECT_EQ(LogLines("Finished auth polling, status: 3").size(), 2u);
    ExpectNoSecretInTheLog();
}

TEST_F(DeviceFlowTest, AFailedPollEndsTheFlowWithoutAToken) {
    script_["POST /device"].append(Reply(200, DeviceData("U1", 1)));
    script_["POST /token"].append(Reply(500, Json::Value("server broke")));
    Serve();
    ScriptedScreen screen({DeviceFlowScreen::kPollerDone});
    std::string token;
    EXPECT_FALSE(Run(screen, token));
    EXPECT_EQ(token, "");
    EXPECT_EQ(screen.closes, 1);
    EXPECT_EQ(LogLines("Finished auth polling, status: 1, code: 500").size(), 1u);
    EXPECT_EQ(LogLines("Failed to acquire token").size(), 1u);

    // A 200 reply that is no JSON: the client's error is caught on the poller thread.
    script_["POST /token"][0] = Reply(200, Json::Value("no token"));
    // Reply() has put the string in JSON quotes, which would parse, so the body is overwritten
    // with bare text that does not. Using index 0 replaces the 500 reply; an appended one would
    // stand behind it.
    script_["POST /token"][0]["body"] = "not json";
    Serve();
    ScriptedScreen again({DeviceFlowScreen::kPollerDone});
    EXPECT_FALSE(Run(again, token));
    EXPECT_EQ(LogLines("Error was thrown from PollDeviceAuthorizationResult:").size(), 1u);
}

TEST_F(DeviceFlowTest, DeviceRequestFailuresLeaveTheFlow) {
    Serve();  // POST /device gets 404
    ScriptedScreen screen({});
    std::string token;
    try {
        Run(screen, token);
        ADD_FAILURE() << "no error";
    } catch (const OAuth2Error& error) {
        EXPECT_EQ(error.GetHttpStatus(), 404);
        EXPECT_STREQ(error.GetDescription(), ("Failed to connect to machine '" + server_.Url() +
                                              "/bc'. HTTP status code: 404.")
                                                 .c_str());
    }
    // The screen is opened only once the device data has arrived, so a failure here leaves nothing
    // to close.
    EXPECT_EQ(screen.opens, 0);

    // No server listens on this port, so there is no HTTP status to report: the flow throws a
    // FatalError with a general text, where the answered 404 gave an OAuth2Error.
    const std::string closed =
        "https://127.0.0.1:" + std::to_string(test_support::UnusedLoopbackPort());
    try {
        RunDeviceAuthorizationFlow(closed, 0, screen, token);
        ADD_FAILURE() << "no error";
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.GetDescription(), "Cannot connect to the account server.");
    }
    // Two runs failed but only one logs this line. It is the refused connection, a transfer error
    // like the one in the file endpoint test; the 404 is reported by its exception alone.
    EXPECT_EQ(LogLines("Error was thrown from GetDeviceAuthorizationData:").size(), 1u);
}

TEST_F(DeviceFlowTest, WithoutADisplayTheUserIsToldToRegisterByHand) {
    test_support::ScopedEnv display("DISPLAY");
    display.Unset();
    script_["POST /device"].append(Reply(200, DeviceData("U1", 1)));
    script_["POST /token"].append(Token());
    Serve();
    // The failed browser launch must not end the flow: after the message box the poller still
    // delivers the token.
    ScriptedScreen screen({DeviceFlowScreen::kRegisterNow, DeviceFlowScreen::kPollerDone});
    std::string token;
    EXPECT_TRUE(Run(screen, token));
    ASSERT_EQ(Fake().dialogs.size(), 1u);
    EXPECT_EQ(Fake().dialogs[0].kind, "ShowMessageBox");
    EXPECT_EQ(Fake().dialogs[0].text,
              "Failed to launch the web browser.\n\nPlease confirm the registration manually by "
              "using the registration information.");
    EXPECT_EQ(Fake().dialogs[0].button1, "OK");
    EXPECT_EQ(LogLines("RegisterNow failed to launch browser, IsDisplayAvailable: No").size(), 1u);
}

// Only an https link of the server's reply reaches the desktop opener: a link to one of the
// opener's programs, a plain http page or a local file starts nothing, and the user is told to
// register by hand.
TEST_F(DeviceFlowTest, AServerLinkThatIsNoHttpsLinkStartsNothing) {
    // A display is set so that its absence cannot be the reason why nothing is opened.
    test_support::ScopedEnv display("DISPLAY");
    display.Set(":99");
    test_support::FakeProgramFolder browser(dir_.Join("desktop/bin"));
    browser.Add("htmlview");
    test_support::FakeProgramFolder programs(dir_.Join("desktop/usr/bin"));
    programs.Add("marker");
    LinuxEx::detail::SetDesktopProgramRootForTest(dir_.Join("desktop"));
    // The last link is https but for a leading space, so the check has to look at the very start
    // of the string.
    const char* const kLinks[] = {
        "execute://marker@--run", "execute://marker", "http://localhost:{port}/approve",
        "file:///etc/passwd",     "/etc/passwd",      " https://localhost:{port}/approve"};
    for (const char* link : kLinks) {
        SCOPED_TRACE(link);
        Json::Value data = DeviceData("U1", 1);
        data["verification_uri_complete"] = link;
        // Emptied for each link; otherwise the replies of earlier rounds would stay at the front
        // of the list and the new link might never be served.
        script_["POST /device"] = Json::Value(Json::arrayValue);
        script_["POST /device"].append(Reply(200, data));
        script_["POST /token"] = Json::Value(Json::arrayValue);
        script_["POST /token"].append(Token());
        Serve();
        ScriptedScreen screen({DeviceFlowScreen::kRegisterNow, DeviceFlowScreen::kPollerDone});
        std::string token;
        EXPECT_TRUE(Run(screen, token));
    }
    LinuxEx::detail::SetDesktopProgramRootForTest("");
    EXPECT_TRUE(browser.Calls("htmlview").empty());
    EXPECT_TRUE(programs.Calls("marker").empty());
    EXPECT_EQ(LogLines("The server's link is no https link; not opened: ").size(),
              std::size(kLinks));
    ASSERT_EQ(Fake().dialogs.size(), std::size(kLinks));
    // rfind with position 0 matches only at the start, so this tests the beginning of the text and
    // leaves the rest open.
    for (const auto& dialog : Fake().dialogs)
        EXPECT_EQ(dialog.text.rfind("Failed to launch the web browser.", 0), 0u);
}

// An endpoint named by the server is used over https alone: a "file://" one fails as a
// transfer error, and the log shows nothing of that file.
TEST_F(DeviceFlowTest, AFileEndpointIsATransferErrorAndLogsNoContent) {
    const std::string secret = dir_.WriteFile("secret.txt", "root:x:0:0:local secret");
    Json::Value configuration;
    configuration["device_authorization_endpoint"] = "file://" + secret;
    configuration["token_endpoint"] = "file://" + secret;
    // Takes the place of the discovery reply that the constructor scripted, so both endpoints now
    // name the local file.
    script_["GET /bc/.well-known/openid-configuration"][0] = Reply(200, configuration);
    Serve();
    ScriptedScreen screen({});
    std::string token;
    try {
        Run(screen, token);
        ADD_FAILURE() << "no error";
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.GetDescription(), "Cannot connect to the account server.");
    }
    EXPECT_EQ(screen.opens, 0);
    EXPECT_EQ(LogLines("Error was thrown from GetDeviceAuthorizationData:").size(), 1u);
    EXPECT_EQ(log_.Text().find("local secret"), std::string::npos);
}

// Preparing succeeds and the start of the flow is logged; only then does Register() throw, before
// any server is needed.
TEST_F(DeviceFlowTest, UnattendedRunsCannotUseTheFlow) {
    Options::nimbrel = "https://reg.example";
    RegisterMspOauth2Helper helper;
    helper.PrepareRegistration();
    EXPECT_THROW(helper.Register(), InternalError);
    EXPECT_EQ(LogLines("Running registration using OAuth2 device flow").size(), 1u);
}

// Lets the captureless screen factory reach the test's events. Each screen gets its own copy of
// the deque. The pointer is good only while the test's local deque lives, so the factory is
// removed before the test ends.
std::deque<DeviceFlowScreen::Event>* g_events = nullptr;

// The whole road: the helper's flow, the test as the user's browser approving the device, and
// the registration tool with the token from the server's reply.
TEST_F(DeviceFlowTest, ABrowserApprovalEndsInTheToolGettingTheToken) {
    test_support::ScopedEnv display("DISPLAY");
    display.Set(":99");
    // The browser posts the approval to the link it was given.
    test_support::FakeProgramFolder browser(dir_.Join("desktop/bin"));
    // The fake browser runs curl on its first argument, the link it was given, and needs the test
    // authority's certificate to accept the server.
    browser.Add("htmlview", "curl -s --cacert " + test_support::GetTestCertificates().ca +
                                " -X POST \"$1\" >/dev/null");
    LinuxEx::detail::SetDesktopProgramRootForTest(dir_.Join("desktop"));
    script_["POST /device"].append(Reply(200, DeviceData("U1", 1)));
    script_["POST /token"].append(Error("authorization_pending"));
    Json::Value approval = Reply(200, Json::Value("{}"));
    // The approval reply carries a new script for the token route. Until the browser has posted,
    // polls are answered with "authorization_pending", so the token can arrive only through the
    // approval.
    approval["script"]["POST /token"].append(Token());
    script_["POST /approve"].append(approval);
    Serve();
    FakeTool("exit 0");

    std::deque<DeviceFlowScreen::Event> events = {DeviceFlowScreen::kRegisterNow,
                                                  DeviceFlowScreen::kPollerDone};
    g_events = &events;
    Registration::detail::SetDeviceFlowScreenForTesting([]() -> std::unique_ptr<DeviceFlowScreen> {
        return std::make_unique<ScriptedScreen>(*g_events);
    });
    Registration::detail::SetServerPortForTesting(server_.port());
    TextUiActive = 1;
    Options::nimbrel = nullptr;
    // Ends in a slash on purpose: the flow must still build its /bc address with one slash, while
    // the tool gets the address exactly as given. The string is a named local because the c_str()
    // pointer stored below is valid only as long as it lives.
    const std::string address = server_.Url() + "/";
    Options::nimbrel = address.c_str();
    const std::unique_ptr<RegisterHelper> helper = ChooseRegisterHelper();
    helper->PrepareRegistration();
    const bool registered = helper->Register();
    // The overrides are removed before the checks, since a failing ASSERT leaves the test at once
    // and would skip a reset placed after it.
    Registration::detail::SetDeviceFlowScreenForTesting(nullptr);
    LinuxEx::detail::SetDesktopProgramRootForTest("");

    EXPECT_TRUE(registered);
    EXPECT_EQ(browser.Calls("htmlview").size(), 1u);
    EXPECT_EQ(RequestsTo("/approve?user_code=U1"), 1u);
    const auto calls = ToolCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The token arrives as one unchanged argument, with its quote and command substitution intact.
    EXPECT_EQ(calls[0],
              (std::vector<std::string>{"-o", "register", "--raw", "-s", "zvs", "-t", "cloud", "-a",
                                        address, "--token", kAccessToken}));
    // A nonzero result means that there is no such file, so no shell ran the command inside the
    // token.
    EXPECT_NE(access("pwned", F_OK), 0);
    EXPECT_TRUE(Fake().dialogs.empty());
    ExpectNoSecretInTheLog();
}

}  // namespace

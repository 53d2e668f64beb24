// The browser against Debian's Samba: share listing through a stand-in helper over smbclient
// against a loopback smbd, and NetBIOS resolution through a stand-in over nmblookup against an
// nmbd in a private network namespace (nmbd serves no loopback interface: a veth pair gives it
// one). Both run in a throw-away root, so that the daemons' writes outside their folders stay
// there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/linex/smb_supp/impl/smb_browser_detail.h"
#include "core/linex/smb_supp/impl/smb_browser_impl.h"
#include "core/linex/smb_supp/impl/smb_supp_detail.h"
#include "core/linex/smb_supp/impl/vsamba_output.h"
#include "core/linex/smb_supp/impl/vsamba_runner.h"
#include "core/linex/smb_supp/tcp_socket.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/throwaway_root.h"

namespace {

using Names = std::vector<std::u16string>;

// The search starts again at the beginning after each replacement, so `to` must not contain `from`
// and `from` must not be empty, or the loop would not end. The rescan also means that text brought
// in by one replacement is searched again for the same mark.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    return text;
}

// Where a daemon of the tests keeps its files: the test's folder.
constexpr char kDaemonFolders[] = R"(  private dir = @DIR@/private
  lock directory = @DIR@/lock
  state directory = @DIR@/state
  cache directory = @DIR@/cache
  pid directory = @DIR@/pid
)";

bool Installed(const char* path) { return access(path, X_OK) == 0; }

// A daemon of the test, its output in a log file; ended with SIGTERM (then SIGKILL) and reaped
// when the object goes.
class Daemon {
public:
    // The argument array is built before the fork, so that the child only opens, duplicates and
    // executes. The pointers borrow the strings of `argv`, which outlive the constructor, and the
    // null at the end is what execv needs to find the end of the list. args[0] must be a full
    // path, since execv does not search PATH.
    Daemon(const std::vector<std::string>& argv, const std::string& log) {
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // A child that cannot open its log or start the program ends with _exit, which leaves
            // the buffers and exit handlers copied from the test process alone. The parent does
            // not look at the status 127; a daemon that failed to start shows up as a WaitFor that
            // runs out.
            if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(127);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~Daemon() {
        // After a failed fork pid_ is -1, and kill(-1, ...) would signal every process the test
        // may signal.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            // With WNOHANG, waitpid gives 0 while the child still runs and its pid once it is
            // reaped. The 50 rounds of 100 ms leave the daemon about 5 seconds to end by itself
            // before SIGKILL.
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

private:
    pid_t pid_ = -1;
};

// Tries `ready` every 100 ms for at most 20 seconds.
bool WaitFor(const std::function<bool()>& ready) {
    // The first try comes without a pause, and up to 200 pauses of 100 ms follow, one after each
    // failed try.
    for (int i = 0; i < 200; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Line callback for RunVsambaAndWait; the context passed with it must be a vector of strings, as
// the cast is unchecked.
void Collect(const std::string& line, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(line);
}

// Takes over the iterator and walks it until Get() gives null. A null iterator gives an empty
// list, so a failed listing shows up as a difference in names.
Names NamesOf(std::unique_ptr<LinuxEx::BaseBrowser::Iterator> iterator) {
    Names names;
    for (LinuxEx::BaseHolder* holder; iterator && (holder = iterator->Get()); iterator->Next())
        names.push_back(holder->name);
    return names;
}

// The browser in a root of its own, with a stand-in helper and a resolv.conf without servers.
class RealServerTest : public ::testing::Test {
protected:
    // With an empty resolv.conf and "hosts: files", the system's resolver has only the hosts file
    // to go by, so a name found by other means must have come through the helper. The path is kept
    // in a member so that the pointer handed over stays valid until the destructor resets it.
    void SetUp() override {
        SKIP_WITHOUT_THROWAWAY_ROOT();
        resolv_conf_ = dir_.WriteFile("resolv.conf", "");
        LinuxEx::detail::SetResolvConfPathForTesting(resolv_conf_.c_str());
        root_.Bind(dir_.WriteFile("nsswitch.conf", "hosts: files\n"), "/etc/nsswitch.conf");
    }
    // The members are destroyed only after this body, so the global paths are reset while the
    // strings and the table they point to still exist. It runs after a skipped or failed test too.
    ~RealServerTest() override {
        LinuxEx::detail::SetHelperPathsForTesting(nullptr);
        LinuxEx::detail::SetResolvConfPathForTesting(nullptr);
    }

    // A daemon's configuration: "@FOLDERS@" its folders, "@DIR@" this test's folder.
    std::string Configuration(const std::string& name, const std::string& text) const {
        // The order of the two replacements matters: kDaemonFolders itself contains "@DIR@", so
        // the folders go in first and the inner marks are resolved afterwards. The other way
        // round, a line such as "private dir = @DIR@/private" would reach the daemon as it stands.
        return dir_.WriteFile(
            name, Replace(Replace(text, "@FOLDERS@", kDaemonFolders), "@DIR@", dir_.path()));
    }

    // Writes the stand-in helper from `script` ("@DIR@" is this test's folder).
    void UseHelper(const std::string& script) {
        // The script is started as a program through its "#!" line, hence the execute bits. Only
        // the first entry of paths_ is set; the second stays null and ends the table. Both the
        // table and the string are members because the setter is given bare pointers.
        helper_ = dir_.WriteFile("vsamba", Replace(script, "@DIR@", dir_.path()));
        chmod(helper_.c_str(), 0755);
        paths_[0] = helper_.c_str();
        LinuxEx::detail::SetHelperPathsForTesting(paths_);
    }

    // The parent folder must exist already; a folder that is there stays as it is.
    std::string Folder(const std::string& name) const {
        const std::string path = dir_.Join(name);
        mkdir(path.c_str(), 0755);
        return path;
    }

    // Declared before root_, so it is destroyed after it: the files bound into the root exist as
    // long as the root does.
    test_support::TempDir dir_;
    test_support::ThrowawayRoot root_;
    std::string resolv_conf_;
    std::string helper_;
    const char* paths_[2] = {nullptr, nullptr};
};

// "shares <address> <name> [<user> <password>]" over smbclient on the test's port; a refused
// logon or access is status 5. Share names are escaped as the helper's output lines want them.
constexpr char kSharesHelper[] = R"(#!/bin/bash
[ "$1" = shares ] || exit 99
if [ $# -ge 5 ]; then export PASSWD="$5"; auth=(-U "$4"); else auth=(-N); fi
out=$(smbclient -L "//$2" -p @PORT@ -g -s @DIR@/client.conf "${auth[@]}" 2>&1)
status=$?
case "$out" in *NT_STATUS_LOGON_FAILURE*|*NT_STATUS_ACCESS_DENIED*) exit 5;; esac
[ $status -eq 0 ] || exit 1
printf '%s\n' "$out" | awk -F'|' '$1 == "Disk" {
    name = $2; gsub(/\\/, "\\x5c", name); gsub(/ /, "\\x20", name); print name " " $3 }'
)";

// "@PORT@" is filled in by the test, the other marks by Configuration. "map to guest = never" and
// "restrict anonymous = 2" make smbd refuse a listing without a logon, which the helper turns into
// status 5. [Two Words] has a blank in its name and no comment on purpose: it exercises the
// escaping and the empty description. "@FOLDERS@" shares its line with the next setting because
// its text ends with a line break.
constexpr char kSmbConf[] = R"([global]
  workgroup = TESTGROUP
  netbios name = LOOPSRV
  server role = standalone server
  interfaces = 127.0.0.1
  bind interfaces only = yes
  smb ports = @PORT@
  disable netbios = yes
@FOLDERS@  ncalrpc dir = @DIR@/ncalrpc
  log file = @DIR@/log/smbd.log
  passdb backend = tdbsam:@DIR@/private/passdb.tdb
  map to guest = never
  restrict anonymous = 2
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
  rpc start on demand helpers = no
[Public]
  path = @DIR@/public
  comment = Files for everyone
[Two Words]
  path = @DIR@/public
)";

// `store` is used up in order, one entry per call, while `calls` goes on counting after the last
// entry, so that a superfluous question is noticed.
struct PasswordAnswers {
    int calls = 0;
    std::vector<SmbCredentials> store;
};

// Gives the host the next stored credentials, to be used in the browser's next attempt. Once the
// store is used up it sets nothing.
void AnswerPassword(Common::Error&, LinuxEx::BaseHolder* host, const std::u16string&,
                    void* context) {
    auto* answers = static_cast<PasswordAnswers*>(context);
    const size_t call = static_cast<size_t>(answers->calls++);
    if (call < answers->store.size())
        GetSambaBrowser()->SetHostCredentials(host, answers->store[call]);
}

// Files, folders and the helper are prepared first; accounts, daemons and checks follow inside the
// root. The helper is first checked directly through RunVsambaAndWait, so that a fault in the
// set-up is told apart from one in the browser's retry.
TEST_F(RealServerTest, SharesOfALoopbackSmbdWithTheCredentialRetry) {
    for (const char* program : {"/usr/sbin/smbd", "/usr/bin/smbclient", "/usr/bin/pdbedit",
                                "/usr/libexec/samba/samba-dcerpcd"}) {
        if (!Installed(program)) GTEST_SKIP() << program << " is not installed";
    }
    // The same text goes into smb.conf and into the helper script; smbclient finds smbd only if
    // both name one port.
    const std::string port = std::to_string(test_support::ClosedLoopbackPort());
    // The folders must exist before the daemons start: Daemon opens its output file in "log" and
    // does not create the folder.
    for (const char* folder :
         {"private", "lock", "state", "cache", "pid", "ncalrpc", "log", "public"})
        Folder(folder);
    const std::string conf = Configuration("smb.conf", Replace(kSmbConf, "@PORT@", port));
    // An almost empty configuration, named to smbclient with -s, keeps the settings of the
    // machine's own smb.conf out of the test.
    dir_.WriteFile("client.conf", "[global]\n");
    UseHelper(Replace(kSharesHelper, "@PORT@", port));
    root_.Run([&] {
        test_support::RunOptions password;
        // With -t, pdbedit reads the new password from standard input, and then once more to
        // confirm it.
        password.stdin_text = "secret\nsecret\n";
        ASSERT_EQ(test_support::RunProgram("/usr/bin/pdbedit",
                                           {"-s", conf, "-a", "-u", "root", "-t"}, password)
                      .exit_code,
                  0);
        // smb.conf turns off starting the RPC helpers on demand, so the RPC daemon, which serves
        // the share listing, is started by hand and before smbd. Both read the same configuration
        // and so meet in the same ncalrpc folder. On leaving the scope smbd is ended first.
        Daemon rpc({"/usr/libexec/samba/samba-dcerpcd", "-F", "--libexec-rpcds", "-s", conf},
                   dir_.Join("log/dcerpcd.out"));
        Daemon smbd({"/usr/sbin/smbd", "-F", "--debug-stdout", "-s", conf},
                    dir_.Join("log/smbd.out"));
        // Ready when the right credentials list the shares.
        std::vector<std::string> lines;
        ASSERT_TRUE(WaitFor([&] {
            // Each try starts with an empty list, so that lines of an earlier try do not count.
            // Status 0 alone is not enough either: the script ends with awk, which succeeds even
            // when no share was printed.
            lines.clear();
            return RunVsambaAndWait({"shares", "127.0.0.1", "LOOPSRV", "root", "secret"}, Collect,
                                    &lines) == 0 &&
                   !lines.empty();
        })) << "smbd did not list its shares; see "
            << dir_.Join("log");
        // A line is the escaped name, one blank and the comment. "Two Words" becomes
        // "Two\x20Words" and, having no comment, ends in the blank. IPC$ is absent because the
        // script passes on only rows of type "Disk".
        EXPECT_EQ(lines, (std::vector<std::string>{"Public Files for everyone", "Two\\x20Words "}));
        EXPECT_EQ(
            RunVsambaAndWait({"shares", "127.0.0.1", "LOOPSRV", "root", "wrong"}, nullptr, nullptr),
            5);
        // With three arguments the script takes the anonymous branch (-N), which this smbd
        // refuses.
        EXPECT_EQ(RunVsambaAndWait({"shares", "127.0.0.1", "LOOPSRV"}, nullptr, nullptr), 5);

        // Without credentials, then with wrong ones, then with the right ones.
        LinuxEx::detail::ResetSambaBrowserForTesting();
        const std::string address = "127.0.0.1";
        SambaBrowserImpl* browser = GetSambaBrowserImpl();
        // The helper answers only "shares" and exits with 99 on anything else, so the host is
        // entered by hand with its address instead of being looked up.
        LinuxEx::BaseHolder* host =
            browser->AddHostToCache("TESTGROUP", "LOOPSRV", u"", nullptr, &address, false);
        PasswordAnswers answers;
        // The listing without credentials is refused with 5, the first call supplies "wrong",
        // refused again, and the second supplies "secret", which lists the shares: two calls and
        // no error left over.
        answers.store = {{u"root", u"wrong"}, {u"root", u"secret"}};
        browser->SetPasswordCallback(AnswerPassword, &answers);
        Common::Error error;
        EXPECT_EQ(NamesOf(browser->CreateShareIterator(host, error)),
                  (Names{u"Public", u"Two Words"}));
        EXPECT_FALSE(error.Failed());
        EXPECT_EQ(answers.calls, 2);
        std::u16string description;
        // The share is called "Public"; asking for "public" checks that the cached share is found
        // whatever the case of the letters.
        EXPECT_TRUE(
            browser->GetShareDescription(browser->FindCachedShare(host, u"public"), description));
        EXPECT_EQ(description, u"Files for everyone");
        LinuxEx::detail::ResetSambaBrowserForTesting();
    });
}

// "resolve [<server>] <name>", "status <name>" and "masters" over nmblookup: each answer is
// the host-address line of the node status of the address found.
constexpr char kNetBiosHelper[] = R"(#!/bin/bash
lookup() { timeout 5 nmblookup -s @DIR@/client.conf "$@" 2>/dev/null; }
addresses() { awk '$2 ~ /<[0-9a-f][0-9a-f]>$/ { print $1 }'; }
describe() {
  local ip=$1 name= group= flag=- n t rest
  while read -r n t rest; do
    case "$rest" in
      "- <GROUP> "*) [ "$t" = "<00>" ] && group=$n ;;
      "- "*) [ "$t" = "<00>" ] && name=$n; [ "$t" = "<1d>" ] && flag=M ;;
    esac
  done < <(lookup -A "$ip")
  [ -n "$name" ] && [ -n "$group" ] && echo "$ip $name $group $flag"
}
case "$1" in
  resolve) if [ $# -eq 3 ]; then ips=$(lookup -U "$2" "$3" | addresses); else ips=$(lookup "$2" | addresses); fi ;;
  status) ips=$(lookup "$2" | addresses); [ -n "$ips" ] || exit 6 ;;
  masters) ips=$(lookup -M -- - | addresses) ;;
  *) exit 99 ;;
esac
[ -n "$ips" ] || exit 1
for ip in $ips; do describe "$ip"; done
)";

// The address has to be the one the test gives to v0; nmbd serves that interface alone.
constexpr char kNmbConf[] = R"([global]
  workgroup = NBGROUP
  netbios name = NBSERVER
  interfaces = 10.77.0.1/24
  bind interfaces only = yes
@FOLDERS@  log file = @DIR@/log/nmbd.log
)";

// nmblookup works from the other end of the pair, v1, and gets a folder of its own, so that it
// does not share cache or lock files with the running nmbd.
constexpr char kNmbClientConf[] = R"([global]
  interfaces = 10.77.0.2/24
  bind interfaces only = yes
  cache directory = @DIR@/client
  lock directory = @DIR@/client
  state directory = @DIR@/client
)";

TEST_F(RealServerTest, NetBiosNamesOfAnNmbdOnAVethPair) {
    for (const char* program : {"/usr/sbin/nmbd", "/usr/bin/nmblookup", "/bin/ip"}) {
        if (!Installed(program)) GTEST_SKIP() << program << " is not installed";
    }
    for (const char* folder : {"private", "lock", "state", "cache", "pid", "log", "client"})
        Folder(folder);
    const std::string conf = Configuration("nmb.conf", kNmbConf);
    dir_.WriteFile("client.conf", Replace(kNmbClientConf, "@DIR@", dir_.path()));
    UseHelper(kNetBiosHelper);
    root_.Run([&] {
        // A new network namespace applies to this process and to the children it starts later, so
        // this comes before the ip commands and the daemon. The 10.77.0.x addresses therefore
        // cannot clash with the machine's own.
        ASSERT_EQ(unshare(CLONE_NEWNET), 0);
        // The order counts: the pair must exist before its ends get addresses, and all is up
        // before nmbd looks for its interface. Even "lo" starts out down in a new namespace.
        for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
                 {"link", "set", "lo", "up"},
                 {"link", "add", "v0", "type", "veth", "peer", "name", "v1"},
                 {"addr", "add", "10.77.0.1/24", "dev", "v0"},
                 {"addr", "add", "10.77.0.2/24", "dev", "v1"},
                 {"link", "set", "v0", "up"},
                 {"link", "set", "v1", "up"}})
            ASSERT_EQ(test_support::RunProgram("/bin/ip", command).exit_code, 0);
        Daemon nmbd({"/usr/sbin/nmbd", "-F", "--debug-stdout", "-s", conf},
                    dir_.Join("log/nmbd.out"));
        HostQuery ready;
        // Status 0 must come with a parsed host, as nmbd needs some time after its start before it
        // answers for its name.
        ASSERT_TRUE(WaitFor([&] {
            return RunVsambaAndWait({"resolve", "NBSERVER"}, AddHostIP, &ready) == 0 &&
                   ready.host != nullptr;
        })) << "nmbd did not answer; see "
            << dir_.Join("log");

        LinuxEx::detail::ResetSambaBrowserForTesting();
        // The three forms take different ways through the script (broadcast, a query to one server
        // with -U, and "status") but end in the same node status query. That is why "nbserver"
        // comes back as "NBSERVER": the name is taken from the answer, not from the question.
        for (const std::vector<std::string>& command :
             std::vector<std::vector<std::string>>{{"resolve", "NBSERVER"},
                                                   {"resolve", "10.77.0.1", "NBSERVER"},
                                                   {"status", "nbserver"}}) {
            // A fresh query for each command, so that the host found by one cannot pass for the
            // result of the next.
            HostQuery query;
            EXPECT_EQ(RunVsambaAndWait(command, AddHostIP, &query), 0) << command[0];
            ASSERT_NE(query.host, nullptr) << command[0];
            EXPECT_EQ(query.host->name, u"NBSERVER");
            EXPECT_EQ(query.host->address, "10.77.0.1");
            ASSERT_NE(query.host->workgroup, nullptr);
            EXPECT_EQ(query.host->workgroup->name, u"NBGROUP");
        }
        // "status" has its own exit for a name without an address, 6, taken before the general
        // exit 1 for an empty result.
        EXPECT_EQ(RunVsambaAndWait({"status", "NOBODY"}, nullptr, nullptr), 6);

        // A socket to the name that only NetBIOS knows.
        test_support::LoopbackListener listener("10.77.0.1");
        LinuxEx::detail::ResetSambaBrowserForTesting();
        TCPSocket socket("nbserver", static_cast<unsigned>(listener.port()), 2000);
        ASSERT_NE(socket.GetDescriptor(), -1);
        EXPECT_EQ(test_support::PeerAddress(socket.GetDescriptor()), "10.77.0.1");
        LinuxEx::detail::ResetSambaBrowserForTesting();
    });
}

}  // namespace

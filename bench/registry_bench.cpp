// The registry beside the XML library alone.
//
// Ratios (goal at most 1.5): one save of 10,000 values in 100 keys through the registry into a
// new and into an existing file, and reading them all back, beside SaveXml and LoadXml doing the
// same with the same steps to the disk (temporary file, fsync, rename, fsync of the directory).
// A save is the release of the last handle of a tree whose values were set before. Each timed
// operation runs after its preparation, untimed; the two sides take turns in this process, whose
// heap serves both as a running program's does.
//
// Scale: keys of 10, 1,000, 10,000 and 100,000 values and trees of as many keys (ten below each
// key, so that a path grows with log n), each step with its growth against n log n (1.0: exactly
// as n log n).
//
// Memory: the peak of loading a large file, beside the XML tree alone (goal at most 1.0), and of
// saving one changed value in it, beside the load (goal at most 2.0).
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "core/common/registry/reg_key.h"
#include "core/common/registry/registry_document.h"
#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "core/common/registry/registry_root_detail.h"
#include "core/file/memfile.h"
#include "core/file/unix/posix_dir.h"
#include "core/xml/xml.h"

namespace {

// 100 keys of 100 values give the 10,000 values that the row labels in main name as text.
constexpr int kKeys = 100;
constexpr int kValuesPerKey = 100;
constexpr int kRounds = 15;

// Copies char by char, which is right for ASCII alone; a UTF-8 sequence would not be decoded.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }
std::u16string KeyName(int k) { return Widen("Key" + std::to_string(k)); }
std::u16string ValueName(int v) { return Widen("Value" + std::to_string(v)); }
// The round is part of the text, so a save over an existing file writes data that differs from the
// round before. Data(3, 7, 0) is "data of value 7 in key 3, round 0".
std::u16string Data(int k, int v, int round) {
    return Widen("data of value " + std::to_string(v) + " in key " + std::to_string(k) +
                 ", round " + std::to_string(round));
}

void Check(const Common::Error& error, const char* what) { bench::Require(!error.Failed(), what); }

// The milliseconds of `run` after `prepare`, and the number `run` returns, which both sides must
// agree on.
struct Timed {
    // InChild sends this struct through a pipe as raw bytes, so it may hold plain numbers only. A
    // string member would arrive as a pointer into the memory of a process that has ended.
    double ms;
    uint64_t result;
};

// TimeMs hands back the time alone, so the result leaves the lambda through the captured `timed`.
// `prepare` has finished before the clock starts.
Timed TimePrepared(const std::function<void()>& prepare, const std::function<uint64_t()>& run) {
    prepare();
    Timed timed{0, 0};
    timed.ms = bench::TimeMs([&] { timed.result = run(); });
    return timed;
}

// The same in a process forked for it, whose heap holds nothing of earlier operations.
Timed InChild(const std::function<void()>& prepare, const std::function<uint64_t()>& run) {
    // Carries the child's Timed back. What `prepare` and `run` do in memory is lost with the
    // child, but what they do to files stays, and later steps have to reckon with it.
    int pipe_fds[2];
    bench::Require(pipe(pipe_fds) == 0, "pipe");
    // fork copies unwritten stdio text, and a child that flushed its copy would print it a second
    // time.
    std::fflush(stdout);
    const pid_t child = fork();
    bench::Require(child >= 0, "fork");
    if (child == 0) {
        close(pipe_fds[0]);
        const Timed timed = TimePrepared(prepare, run);
        // _exit leaves out the destructors of statics, the atexit handlers and the stdio flush
        // that belong to the parent. A short or failed write becomes exit status 1.
        _exit(write(pipe_fds[1], &timed, sizeof timed) == sizeof timed ? 0 : 1);
    }
    // The parent has to drop its own write end before it reads. Otherwise a child that dies
    // without writing would leave read waiting forever, since the pipe would still have a writer.
    close(pipe_fds[1]);
    Timed timed{0, 0};
    // False at end of file too, when the child wrote nothing. The check comes after waitpid, so
    // the child is reaped in any case.
    const bool reported = read(pipe_fds[0], &timed, sizeof timed) == sizeof timed;
    close(pipe_fds[0]);
    int status = 0;
    bench::Require(waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                       WEXITSTATUS(status) == 0 && reported,
                   "the timed child process");
    return timed;
}

// The root handle goes at the return, which leaves the returned key to hold the tree open. Readers
// use this function too: CreateSubkey then finds the key that was saved before. Callers that
// change nothing pass a null `saves`.
std::unique_ptr<Common::RegKey> OpenMachineKey(const char16_t* path,
                                               std::shared_ptr<Common::RegistrySaveStatus> saves) {
    std::unique_ptr<Common::RegKey> root;
    Check(Common::RegistryOpenRootKey(Common::HKEY_LOCAL_MACHINE, root, std::move(saves)), "open");
    std::unique_ptr<Common::RegKey> key;
    Check(root->CreateSubkey(path, key), "create key");
    return key;
}

// With an existing file CreateValue meets the values of an earlier round, and SetValue replaces
// their data.
void SetString(Common::RegKey& key, const std::u16string& name, const std::u16string& data) {
    std::unique_ptr<Common::RegValue> value;
    Check(key.CreateValue(name.c_str(), value), "create value");
    Check(value->SetValue(Common::RegistryValue(data)), "set");
}

// Gives the length in UTF-16 units, which the callers add up as a cheap proof that the data was
// read. std::get throws if the value is not a string.
uint64_t ReadString(Common::RegValue& value) {
    Common::RegistryValue data;
    Check(value.GetValue(data), "get");
    return std::get<std::u16string>(data).size();
}

// The registry: one tree whose values are all set through key objects; its save happens when
// its last handle goes.
class RegistryTree {
public:
    // Has to alternate with Save, which leaves global_ empty. The handles of the keys and values
    // end with their loops, so global_ is the one handle left and its release in Save is what
    // writes the file.
    void Build(int round) {
        // A new status for each round, so that an earlier round's outcome cannot be taken for this
        // one's.
        saves_ = std::make_shared<Common::RegistrySaveStatus>();
        global_ = OpenMachineKey(u"Software\\Veltran\\Global", saves_);
        for (int k = 0; k < kKeys; ++k) {
            std::unique_ptr<Common::RegKey> key;
            Check(global_->CreateSubkey(KeyName(k).c_str(), key), "create key");
            for (int v = 0; v < kValuesPerKey; ++v)
                SetString(*key, ValueName(v), Data(k, v, round));
        }
    }
    uint64_t Save() {
        // The save runs inside this reset, and so within the timed part. The status can be asked
        // only afterwards.
        global_.reset();
        Check(saves_->GetError(), "save");
        // There is nothing to report, but Measure compares the results of both sides, and
        // Peer::Save returns 0 as well.
        return 0;
    }

private:
    // Shared with the tree, because it has to outlive global_ for the outcome to be read once the
    // key is gone.
    std::shared_ptr<Common::RegistrySaveStatus> saves_;
    std::unique_ptr<Common::RegKey> global_;
};

// Opens the key within the timed part, so the load counts. The total of the lengths must equal
// that of Peer::Read, which holds when both files come from the same round.
uint64_t RegistryRead() {
    std::unique_ptr<Common::RegKey> global = OpenMachineKey(u"Software\\Veltran\\Global", nullptr);
    uint64_t total = 0;
    for (auto keys = global->EnumKeys(); keys->IsValid(); keys->Next()) {
        std::unique_ptr<Common::RegKey> key = keys->Open();
        for (auto values = key->EnumValues(); values->IsValid(); values->Next())
            total += ReadString(*values->Open());
    }
    return total;
}

// The peer: the same document built, loaded and written with the XML library alone.
class Peer {
public:
    // path_ is built from dir_, not from the parameter, which has been moved from by then. This
    // works because dir_ is declared before path_, and members are initialized in the order of
    // declaration.
    explicit Peer(std::string dir) : dir_(std::move(dir)), path_(dir_ + "/Peer.config") {}

    // Uses the registry's own element helpers and the same names and data as RegistryTree::Build,
    // so both sides hold a document of the same shape.
    void Build(int round) {
        document_ = Common::MakeRegistryElement(u"Peer");
        for (int k = 0; k < kKeys; ++k) {
            Common::XmlTag* key = Common::AppendKeyElement(*document_, KeyName(k));
            for (int v = 0; v < kValuesPerKey; ++v)
                Set(*Common::AppendValueElement(*key, ValueName(v)), Data(k, v, round));
        }
    }

    uint64_t Save() {
        Write(*document_);
        // Freeing the document is part of the timed work, as it is on the registry's side, where
        // the save is the release of the last handle.
        document_.reset();
        return 0;
    }

    // Loads and then walks two levels, keys and their values. The data goes through Deserialize,
    // so the conversion from text is paid for here too, not just the parsing.
    uint64_t Read() {
        Common::XmlDocument document = Load();
        uint64_t total = 0;
        for (const Common::XmlTag* key : document->Children)
            for (const Common::XmlTag* value : key->Children) {
                Common::RegistryValue data;
                Check(Common::Deserialize(value->GetAttribute(Common::kRegistryTypeAttribute, u""),
                                          value->Text.front(), data),
                      "deserialize");
                total += std::get<std::u16string>(data).size();
            }
        return total;
    }

    // The result is ignored because there is no file yet before the first round.
    void Remove() { unlink(path_.c_str()); }

private:
    // The counterpart of the loop in Read: the type goes into the attribute and the text into the
    // first entry of Text. That entry must exist already, as front() on an empty container is
    // undefined.
    static void Set(Common::XmlTag& value, const std::u16string& data) {
        const auto [type, text] = Common::Serialize(Common::RegistryValue(data));
        value.SetAttribute(Common::kRegistryTypeAttribute, type);
        value.Text.front() = text;
    }

    Common::XmlDocument Load() {
        std::unique_ptr<rio_dir> current(OpenCurrentDir());
        std::unique_ptr<rio_dir> dir(current->OpenDir(Widen(dir_).c_str()));
        std::unique_ptr<ri_file> file(dir->OpenI(u"Peer.config", true));
        bench::Require(file != nullptr, "peer open");
        Common::XmlTag* root = nullptr;
        int32_t line = 0, column = 0;
        bench::Require(Common::LoadXml(root, *file, line, column), "peer load");
        // LoadXml hands out a raw pointer; from here on the XmlDocument owns the tree and frees it
        // when Read returns.
        return Common::XmlDocument(root);
    }

    // The XML is first made in memory, so the disk sees one write of the whole text instead of
    // many small ones.
    void Write(const Common::XmlTag& document) {
        std::unique_ptr<Common::MemoryFile> memory(CreateMemoryFile());
        Common::SaveXml(&document, *memory, Common::XML_SAVE_INDENT | Common::XML_SAVE_BOM);
        const std::string temp = path_ + ".tmp";
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The order matters. fsync comes before rename, so that after a crash the final name does
        // not refer to data that never reached the disk; rename then replaces the old file in one
        // step. A short write counts as a failure.
        bench::Require(fd >= 0 &&
                           write(fd, memory->GetData(), memory->Size()) ==
                               static_cast<ssize_t>(memory->Size()) &&
                           fsync(fd) == 0 && close(fd) == 0 &&
                           rename(temp.c_str(), path_.c_str()) == 0,
                       "peer write");
        // The rename itself is an entry in the directory and lasts through a power loss only once
        // the directory is synced too.
        const int dir = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        bench::Require(dir >= 0 && fsync(dir) == 0 && close(dir) == 0, "peer sync");
    }

    // Keep this before path_, whose initializer reads it.
    const std::string dir_;
    const std::string path_;
    Common::XmlDocument document_;
};

// `prepare` gets the round number and is not timed; `run` is timed, and its number must match the
// other side's in the same round.
struct Side {
    std::function<void(int)> prepare;
    std::function<uint64_t()> run;
};

// Rounds of both sides in turn, the peer first; both must give the same result.
bench::Comparison Measure(const Side& ours, const Side& peer) {
    std::vector<double> ours_ms, peer_ms;
    for (int round = 0; round < kRounds; ++round) {
        // Taking turns within a round spreads slow phases of the machine over both sides, so they
        // weigh less on the ratio.
        const Timed theirs = TimePrepared([&] { peer.prepare(round); }, peer.run);
        const Timed mine = TimePrepared([&] { ours.prepare(round); }, ours.run);
        bench::Require(mine.result == theirs.result, "the registry and the peer differ");
        peer_ms.push_back(theirs.ms);
        ours_ms.push_back(mine.ms);
    }
    return bench::Compare(ours_ms, peer_ms);
}

// Scale: the time of each operation at each size, and its growth from the size before against
// n log n.
struct Operation {
    const char* name;
    std::function<void(int)> prepare;  // given n
    std::function<uint64_t(int)> run;  // given n; the result is checked against `expected`
    std::function<uint64_t(int)> expected;
};

// Prints one line per size. Going from 1,000 to 10,000 entries, n log2 n grows from about 9,966 to
// 132,877, a factor of 13.3; a time that rises from 2 ms to 26.7 ms is therefore shown as 1.00.
// The sizes have to ascend and start above 1, as log2(1) is 0 and would end up as a divisor.
void PrintScale(const char* what, const std::vector<int>& sizes,
                const std::vector<Operation>& operations) {
    for (const Operation& operation : operations) {
        double last_ms = 0;
        int last_n = 0;
        for (const int n : sizes) {
            // The median of three runs, each in a process of its own.
            std::vector<double> runs;
            for (int i = 0; i < 3; ++i) {
                // `prepare` runs again in each child, so a run that changes the file does not
                // affect the next one.
                const Timed timed =
                    InChild([&] { operation.prepare(n); }, [&] { return operation.run(n); });
                bench::Require(timed.result == operation.expected(n), operation.name);
                runs.push_back(timed.ms);
            }
            const double ms = bench::Median(runs);
            // Milliseconds times 1e6 are nanoseconds: 5 ms for 1,000 entries is 5,000 ns per
            // entry.
            std::printf("%-8s %-40s n=%-7d %10.3f ms %9.0f ns per entry", what, operation.name, n,
                        ms, ms * 1e6 / n);
            // The first size has nothing before it to be compared with.
            if (last_n > 0)
                std::printf("  growth against n log n %.2f",
                            (ms / last_ms) / (n * std::log2(n) / (last_n * std::log2(last_n))));
            std::printf("\n");
            std::fflush(stdout);
            last_ms = ms;
            last_n = n;
        }
    }
}

// The last part of the path and the file name in RemoveScaleFile belong together; change both or
// neither.
constexpr char16_t kScaleKey[] = u"Software\\Veltran\\Scale";

void RemoveScaleFile(const std::string& dir) { unlink((dir + "/Scale.config").c_str()); }

// A key of n values, saved.
void WriteKeyOfValues(int n) {
    // Declared outside the block below, whose end releases the key and thereby saves. Asking for
    // the error inside the block would come before the save.
    auto saves = std::make_shared<Common::RegistrySaveStatus>();
    {
        std::unique_ptr<Common::RegKey> key = OpenMachineKey(kScaleKey, saves);
        for (int v = 0; v < n; ++v) SetString(*key, ValueName(v), Data(0, v, 0));
    }
    Check(saves->GetError(), "save");
}

// The expected total for both layouts, since WriteKeyOfValues and WriteTree both store Data(0, i,
// 0) for i from 0 to n - 1.
uint64_t DataSizes(int n) {
    uint64_t total = 0;
    for (int v = 0; v < n; ++v) total += Data(0, v, 0).size();
    return total;
}

// The path of key i of a tree with ten keys below each key.
std::u16string TreePath(int i, int n) {
    // Turns the decimal digits of i into path parts, the last digit first and each new one put in
    // front. For i = 123 and n = 1,000 the path grows from Key3 to Key2\Key3 to Key1\Key2\Key3.
    // Leading zeros are kept, so all paths for one n have the same depth and none is a prefix of
    // another.
    std::u16string path;
    for (int width = 1; width < n; width *= 10) {
        path = KeyName(i % 10) + (path.empty() ? u"" : u"\\" + path);
        i /= 10;
    }
    return path;
}

// A tree of n keys (n a power of 10) below the scale key, one value in each leaf key.
void WriteTree(int n) {
    // n counts the leaf keys. CreateSubkey makes the keys on the way as needed, and they come on
    // top: 10 + 100 = 110 for n = 1,000.
    auto saves = std::make_shared<Common::RegistrySaveStatus>();
    {
        std::unique_ptr<Common::RegKey> top = OpenMachineKey(kScaleKey, saves);
        for (int i = 0; i < n; ++i) {
            std::unique_ptr<Common::RegKey> key;
            Check(top->CreateSubkey(TreePath(i, n).c_str(), key), "create key");
            SetString(*key, u"v", Data(0, i, 0));
        }
    }
    Check(saves->GetError(), "save");
}

// Adds up a key's own values, then those of the keys below it. The recursion goes as deep as the
// tree, five levels for 100,000 leaves, and a key without subkeys ends it, so this also reads the
// flat layout.
uint64_t ReadTree(Common::RegKey& key) {
    uint64_t total = 0;
    for (auto values = key.EnumValues(); values->IsValid(); values->Next())
        total += ReadString(*values->Open());
    for (auto keys = key.EnumKeys(); keys->IsValid(); keys->Next())
        total += ReadTree(*keys->Open());
    return total;
}

void PrintScales(const std::string& dir) {
    // Powers of ten, as WriteTree requires, and in ascending order, as PrintScale requires.
    const std::vector<int> sizes = {10, 1000, 10000, 100000};
    const auto remove = [&](int) { RemoveScaleFile(dir); };
    // The old file must go first. The operation before this one ended with 100,000 values in it; a
    // run with n = 10 would keep them, and the total of the listing would no longer match
    // DataSizes.
    const auto written = [&](int n) {
        RemoveScaleFile(dir);
        WriteKeyOfValues(n);
    };
    PrintScale("values", sizes,
               {
                   {"set n values in one key and save", remove,
                    [](int n) {
                        WriteKeyOfValues(n);
                        return uint64_t{0};
                    },
                    [](int) { return uint64_t{0}; }},
                   {"load, read each value by its name", written,
                    [](int n) {
                        // Opened here and not in the preparation, so that loading the file counts.
                        std::unique_ptr<Common::RegKey> key = OpenMachineKey(kScaleKey, nullptr);
                        uint64_t total = 0;
                        for (int v = 0; v < n; ++v) {
                            std::unique_ptr<Common::RegValue> value;
                            Check(key->OpenValue(ValueName(v).c_str(), value), "open value");
                            total += ReadString(*value);
                        }
                        return total;
                    },
                    DataSizes},
                   {"load, list and read every value", written,
                    [](int) {
                        std::unique_ptr<Common::RegKey> key = OpenMachineKey(kScaleKey, nullptr);
                        return ReadTree(*key);
                    },
                    DataSizes},
                   {"change one value and save", written,
                    [](int n) {
                        // Value n / 2 exists for each of the sizes, Value5 for n = 10, so this
                        // replaces a value and adds none.
                        Check(Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, kScaleKey,
                                                       ValueName(n / 2).c_str(),
                                                       Common::RegistryValue(std::u16string(u"x"))),
                              "set one value");
                        return uint64_t{0};
                    },
                    [](int) { return uint64_t{0}; }},
               });
    const auto tree_written = [&](int n) {
        RemoveScaleFile(dir);
        WriteTree(n);
    };
    PrintScale("keys", sizes,
               {
                   {"create a tree of n keys and save", remove,
                    [](int n) {
                        WriteTree(n);
                        return uint64_t{0};
                    },
                    [](int) { return uint64_t{0}; }},
                   {"load, open each key by its path", tree_written,
                    [](int n) {
                        std::unique_ptr<Common::RegKey> top = OpenMachineKey(kScaleKey, nullptr);
                        uint64_t total = 0;
                        for (int i = 0; i < n; ++i) {
                            std::unique_ptr<Common::RegKey> key;
                            // OpenSubkey gets the whole path from the top key each time, so the
                            // steps per key grow with log n; that is what this operation measures.
                            Check(top->OpenSubkey(TreePath(i, n).c_str(), key), "open key");
                            std::unique_ptr<Common::RegValue> value;
                            Check(key->OpenValue(u"v", value), "open value");
                            total += ReadString(*value);
                        }
                        return total;
                    },
                    DataSizes},
                   {"load, walk the tree and read its values", tree_written,
                    [](int) {
                        std::unique_ptr<Common::RegKey> top = OpenMachineKey(kScaleKey, nullptr);
                        return ReadTree(*top);
                    },
                    DataSizes},
               });
    // The children's files outlive them, and rmdir in main needs an empty directory.
    RemoveScaleFile(dir);
}

// Memory: the growth of the resident set at its peak during `run`, in a child process, after
// `prepare`.
uint64_t PeakGrowthKiB(const std::function<void()>& prepare, const std::function<void()>& run) {
    // The 6 skips the name and colon, so it fits VmRSS: and VmHWM: but no field of another length.
    // strtoull passes over the blanks before the number and stops at the unit after it.
    auto status = [](const char* field) {
        std::ifstream in("/proc/self/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind(field, 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
        // Written as 0ull because both returns of the lambda must have the same type, and strtoull
        // gives unsigned long long.
        return 0ull;
    };
    return InChild(prepare,
                   [&] {
                       // Writing 5 resets the kernel's peak, VmHWM, to the present resident size.
                       // Without it a higher peak from `prepare` would be counted as growth of
                       // `run`. The temporary stream is closed, and so flushed, at the end of this
                       // statement.
                       std::ofstream("/proc/self/clear_refs") << "5";
                       const uint64_t before = status("VmRSS:");
                       run();
                       // Passed back to the parent as the result of the Timed; the time measured
                       // along with it is not used.
                       return status("VmHWM:") - before;
                   })
        .result;
}

void PrintMemory(const std::string& dir) {
    // About 10 MB of registry file.
    constexpr int kBigKeys = 100;
    // 100 keys of 1,200 values are 120,000 values.
    constexpr int kBigValues = 1200;
    {
        auto saves = std::make_shared<Common::RegistrySaveStatus>();
        {
            std::unique_ptr<Common::RegKey> big = OpenMachineKey(u"Software\\Veltran\\Big", saves);
            for (int k = 0; k < kBigKeys; ++k) {
                std::unique_ptr<Common::RegKey> key;
                Check(big->CreateSubkey(KeyName(k).c_str(), key), "create key");
                for (int v = 0; v < kBigValues; ++v) SetString(*key, ValueName(v), Data(k, v, 0));
            }
        }
        Check(saves->GetError(), "save");
    }
    // Returns freed heap pages to the system. The children inherit this heap, and work that reused
    // pages already resident would not show as growth, so the figures would come out too low.
    malloc_trim(0);
    const std::string path = dir + "/Big.config";
    struct stat data;
    bench::Require(stat(path.c_str(), &data) == 0, "the large file");
    // What the registry holds whatever file it reads (the mounts, the catalog) is there before.
    const auto registry_started = [] {
        // The key does not exist and the error is dropped on purpose: the call is made for what it
        // sets up.
        Common::RegistryValue unused;
        static_cast<void>(Common::RegistryGetValue(Common::HKEY_LOCAL_MACHINE,
                                                   u"Software\\Veltran\\Missing", u"v", unused));
    };
    const uint64_t tree =
        PeakGrowthKiB([] {},
                      [&] {
                          std::unique_ptr<rio_dir> current(OpenCurrentDir());
                          std::unique_ptr<rio_dir> folder(current->OpenDir(Widen(dir).c_str()));
                          std::unique_ptr<ri_file> file(folder->OpenI(u"Big.config", true));
                          Common::XmlTag* root = nullptr;
                          int32_t line = 0, column = 0;
                          bench::Require(Common::LoadXml(root, *file, line, column), "LoadXml");
                          // Deleting the tree does not lower the figure, as VmHWM keeps the
                          // highest value reached.
                          Common::DeleteXmlTag(root);
                      });
    // Opening a single value stands for the load here; its data is not read.
    const uint64_t load = PeakGrowthKiB(registry_started, [] {
        std::unique_ptr<Common::RegKey> key =
            OpenMachineKey(u"Software\\Veltran\\Big\\Key0", nullptr);
        std::unique_ptr<Common::RegValue> value;
        Check(key->OpenValue(u"Value0", value), "open value");
    });
    // Must stay the last of the three measurements, because it changes the file that the other two
    // read. The change is made in a child but remains on disk.
    const uint64_t save = PeakGrowthKiB(registry_started, [] {
        Check(Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, u"Software\\Veltran\\Big",
                                       u"One", Common::RegistryValue(uint32_t{1})),
              "set one value");
    });
    unlink(path.c_str());
    // The size is in units of 1,000,000 bytes, the memory in KiB. A missed goal is marked in the
    // text and does not end the run.
    std::printf(
        "memory: a %.1f MB file: the XML tree %llu KiB, loading it through the registry %llu"
        " KiB, ratio %.2f (goal <= 1.0)%s\n",
        data.st_size / 1e6, static_cast<unsigned long long>(tree),
        static_cast<unsigned long long>(load), double(load) / tree, load <= tree ? "" : "  MISSED");
    std::printf(
        "memory: changing one value in it and saving %llu KiB, against the load, ratio %.2f"
        " (goal <= 2.0)%s\n",
        static_cast<unsigned long long>(save), double(save) / load,
        save <= 2 * load ? "" : "  MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    // "ratios", "scale" or "memory" runs that part alone.
    const std::string only = argc > 1 ? argv[1] : "";
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X
    // characters. /tmp is kept in memory on many systems, where fsync costs next to nothing;
    // /var/tmp usually is on a disk.
    char dir[] = "/var/tmp/registry-bench-XXXXXX";
    bench::Require(mkdtemp(dir) != nullptr, "mkdtemp");
    // Has to come before the first key is opened: the code below looks for the registry's files in
    // this directory to measure and remove them. Forked children inherit the setting.
    Common::Registry::detail::SetSystemDirectoryForTest(Widen(dir));
    const std::string registry_file = std::string(dir) + "/Global.config";

    // Comes before the other parts, while the heap that the children inherit is still small.
    if (only.empty() || only == "memory") PrintMemory(dir);

    if (only.empty() || only == "ratios") {
        // Both objects serve all three measurements, and the files they leave behind are the
        // starting point of the next one.
        RegistryTree tree;
        Peer peer(dir);
        const bench::Comparison new_file = Measure({[&](int round) {
                                                        // Before Build, which opens the key and would
                                                        // otherwise start from the values of the round
                                                        // before.
                                                        unlink(registry_file.c_str());
                                                        tree.Build(round);
                                                    },
                                                    [&] { return tree.Save(); }},
                                                   {[&](int round) {
                                                        peer.Remove();
                                                        peer.Build(round);
                                                    },
                                                    [&] { return peer.Save(); }});
        bench::PrintRow("one save of 10,000 values, new file", "registry", "SaveXml", new_file,
                        1.5);
        // Nothing is removed here: the first round finds the files that the measurement above
        // left, so the two cannot change places.
        const bench::Comparison existing_file =
            Measure({[&](int round) { tree.Build(round); }, [&] { return tree.Save(); }},
                    {[&](int round) { peer.Build(round); }, [&] { return peer.Save(); }});
        bench::PrintRow("one save of 10,000 values, existing file", "registry", "SaveXml",
                        existing_file, 1.5);
        // Reading needs no preparation, as both files are left from the last round of the save
        // above and hold the same data.
        const auto nothing = [](int) {};
        const bench::Comparison read =
            Measure({nothing, RegistryRead}, {nothing, [&] { return peer.Read(); }});
        bench::PrintRow("reading the 10,000 values back", "registry", "LoadXml", read, 1.5);
        // Leaves the directory empty for rmdir at the end.
        unlink(registry_file.c_str());
        peer.Remove();
    }

    if (only.empty() || only == "scale") PrintScales(dir);
    // Succeeds for an empty directory only, so a part that adds a file must also remove it. The
    // result is not checked.
    rmdir(dir);
    return 0;
}

// One save of 10,000 values in 100 keys through the registry into a new and into an existing
// file, and reading them all back, beside doing the same with SaveXml and LoadXml directly with
// the same steps to the disk (temporary file, fsync, rename, fsync of the directory). Goal:
// ratios of at most 1.5. A save is the release of the last handle of a tree whose values were
// set before; setting them through the key objects is shown on its own.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "core/common/registry/reg_key.h"
#include "core/common/registry/registry_document.h"
#include "core/common/registry/registry_root.h"
#include "core/common/registry/registry_root_detail.h"
#include "core/file/memfile.h"
#include "core/file/unix/posix_dir.h"
#include "core/xml/xml.h"

namespace {

constexpr int kKeys = 100;
constexpr int kValuesPerKey = 100;
constexpr int kRounds = 9;

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }
std::u16string KeyName(int k) { return Widen("Key" + std::to_string(k)); }
std::u16string ValueName(int v) { return Widen("Value" + std::to_string(v)); }
std::u16string Data(int k, int v, int round) {
    return Widen("data of value " + std::to_string(v) + " in key " + std::to_string(k) +
                 ", round " + std::to_string(round));
}

void Fail(const char* what) {
    std::fprintf(stderr, "registry_bench: %s failed\n", what);
    std::exit(1);
}

void Check(const Common::Error& error, const char* what) {
    if (error.Failed()) Fail(what);
}

// The registry: one tree whose values are all set through key objects; its save happens when
// its last handle goes.
class RegistryTree {
public:
    // Sets every value (for the given round).
    void Build(int round) {
        saves_ = std::make_shared<Common::RegistrySaveStatus>();
        std::unique_ptr<Common::RegKey> root;
        Check(Common::RegistryOpenRootKey(Common::HKEY_LOCAL_MACHINE, root, saves_), "open");
        Check(root->CreateSubkey(u"Software\\Veltran\\Global", global_), "create");
        for (int k = 0; k < kKeys; ++k) {
            std::unique_ptr<Common::RegKey> key;
            Check(global_->CreateSubkey(KeyName(k).c_str(), key), "create key");
            for (int v = 0; v < kValuesPerKey; ++v) {
                std::unique_ptr<Common::RegValue> value;
                Check(key->CreateValue(ValueName(v).c_str(), value), "create value");
                Check(value->SetValue(Common::RegistryValue(Data(k, v, round))), "set");
            }
        }
    }
    void Save() {
        global_.reset();
        Check(saves_->GetError(), "save");
    }

private:
    std::shared_ptr<Common::RegistrySaveStatus> saves_;
    std::unique_ptr<Common::RegKey> global_;
};

size_t RegistryRead() {
    std::unique_ptr<Common::RegKey> root;
    Check(Common::RegistryOpenRootKey(Common::HKEY_LOCAL_MACHINE, root), "open");
    std::unique_ptr<Common::RegKey> global;
    Check(root->OpenSubkey(u"Software\\Veltran\\Global", global), "open key");
    size_t total = 0;
    for (auto keys = global->EnumKeys(); keys->IsValid(); keys->Next()) {
        std::unique_ptr<Common::RegKey> key = keys->Open();
        for (auto values = key->EnumValues(); values->IsValid(); values->Next()) {
            Common::RegistryValue data;
            Check(values->Open()->GetValue(data), "get");
            total += std::get<std::u16string>(data).size();
        }
    }
    return total;
}

// The peer: the same document built, loaded and written with the XML library alone.
class Peer {
public:
    explicit Peer(std::string dir) : dir_(std::move(dir)), path_(dir_ + "/Peer.config") {}

    void Build(int round) {
        document_ = Common::MakeRegistryElement(u"Peer");
        for (int k = 0; k < kKeys; ++k) {
            Common::XmlTag* key = Common::AppendKeyElement(*document_, KeyName(k));
            for (int v = 0; v < kValuesPerKey; ++v)
                Set(*Common::AppendValueElement(*key, ValueName(v)), k, v, round);
        }
    }

    void Save() {
        Write(*document_);
        document_.reset();
    }

    size_t Read() {
        Common::XmlDocument document = Load();
        size_t total = 0;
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

    void Remove() { unlink(path_.c_str()); }

private:
    static void Set(Common::XmlTag& value, int k, int v, int round) {
        const auto [type, text] = Common::Serialize(Common::RegistryValue(Data(k, v, round)));
        value.SetAttribute(Common::kRegistryTypeAttribute, type);
        value.Text.front() = text;
    }

    Common::XmlDocument Load() {
        std::unique_ptr<rio_dir> dir(OpenCurrentDir()->OpenDir(Widen(dir_).c_str()));
        std::unique_ptr<ri_file> file(dir->OpenI(u"Peer.config", true));
        if (file == nullptr) Fail("peer open");
        Common::XmlTag* root = nullptr;
        int32_t line = 0, column = 0;
        if (!Common::LoadXml(root, *file, line, column)) Fail("peer load");
        return Common::XmlDocument(root);
    }

    void Write(const Common::XmlTag& document) {
        std::unique_ptr<Common::MemoryFile> memory(CreateMemoryFile());
        Common::SaveXml(&document, *memory, Common::XML_SAVE_INDENT | Common::XML_SAVE_BOM);
        const std::string temp = path_ + ".tmp";
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, memory->GetData(), memory->Size()) != ssize_t(memory->Size()) ||
            fsync(fd) != 0 || close(fd) != 0 || rename(temp.c_str(), path_.c_str()) != 0)
            Fail("peer write");
        const int dir = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || fsync(dir) != 0 || close(dir) != 0) Fail("peer sync");
    }

    const std::string dir_;
    const std::string path_;
    Common::XmlDocument document_;
};

struct Pair {
    double registry_ms;
    double peer_ms;
};

// The best of several rounds of each side, in milliseconds, the two sides taking turns so that
// the load of the machine falls on both alike; `before` runs outside the measured time.
Pair Measure(const std::function<void(int)>& registry_before, const std::function<void()>& registry,
             const std::function<void(int)>& peer_before, const std::function<void()>& peer) {
    Pair best = {1e30, 1e30};
    for (int round = 0; round < kRounds; ++round) {
        registry_before(round);
        auto begin = std::chrono::steady_clock::now();
        registry();
        std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - begin;
        best.registry_ms = std::min(best.registry_ms, spent.count());
        peer_before(round);
        begin = std::chrono::steady_clock::now();
        peer();
        spent = std::chrono::steady_clock::now() - begin;
        best.peer_ms = std::min(best.peer_ms, spent.count());
    }
    return best;
}

void Report(const char* what, const Pair& times, const char* goal) {
    std::printf("%s: registry %.1f ms, SaveXml/LoadXml %.1f ms, ratio %.2f%s\n", what,
                times.registry_ms, times.peer_ms, times.registry_ms / times.peer_ms, goal);
}

}  // namespace

int main() {
    char dir[] = "/var/tmp/registry-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    Common::Registry::detail::SetSystemDirectoryForTest(Widen(dir));
    const std::string registry_file = std::string(dir) + "/Global.config";
    RegistryTree tree;
    Peer peer(dir);
    const auto nothing = [](int) {};

    const Pair new_file = Measure(
        [&](int round) {
            unlink(registry_file.c_str());
            tree.Build(round);
        },
        [&] { tree.Save(); },
        [&](int round) {
            peer.Remove();
            peer.Build(round);
        },
        [&] { peer.Save(); });
    const Pair existing_file = Measure([&](int round) { tree.Build(round); }, [&] { tree.Save(); },
                                       [&](int round) { peer.Build(round); }, [&] { peer.Save(); });
    size_t read_registry_total = 0, read_peer_total = 0;
    const Pair read = Measure(
        nothing, [&] { read_registry_total = RegistryRead(); }, nothing,
        [&] { read_peer_total = peer.Read(); });
    if (read_registry_total != read_peer_total) Fail("reading back");
    Pair build = Measure(
        nothing,
        [&] {
            tree.Build(0);
            tree.Save();
        },
        nothing,
        [&] {
            peer.Build(0);
            peer.Save();
        });
    build.registry_ms -= existing_file.registry_ms;
    build.peer_ms -= existing_file.peer_ms;

    unlink(registry_file.c_str());
    peer.Remove();
    rmdir(dir);
    constexpr char kGoal[] = " (goal <= 1.5)";
    Report("one save of 10,000 values into a new file", new_file, kGoal);
    Report("one save of 10,000 values into an existing file", existing_file, kGoal);
    Report("reading the 10,000 values back", read, kGoal);
    Report("setting the 10,000 values before a save (key objects against elements)", build, "");
    return 0;
}

// Runs the library's singletons in a fresh process, so that the shutdown at exit is seen. Each
// argument is one command; the probes print when they are made and destroyed:
//   make:N     takes a reference to probe singleton N ("a" or "b"): "made N <generation>"
//   release:N  gives back the oldest reference taken of N
//   shutdown   runs the library shutdown now: "shutdown"
//   race       four threads take and release a singleton that no list keeps (after a
//              shutdown): "race ok" when every one made was destroyed once
//   late       at the very end of the process, after the shutdown and the static destructors,
//              uses a variant text and probe "a": "late ok"
#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "processor/ref_object.h"
#include "processor/singleton.h"
#include "processor/variant.h"

namespace {

template <char Name>
class Probe : public Processor::RefObject {
protected:
    Probe() : generation_(++generations_) {
        std::printf("made %c %d\n", Name, generation_);
        std::fflush(stdout);
    }
    ~Probe() override {
        std::printf("destroyed %c %d\n", Name, generation_);
        std::fflush(stdout);
    }

private:
    static int generations_;
    int generation_;
};

template <char Name>
int Probe<Name>::generations_ = 0;

std::atomic<int> g_quiet_made{0};
std::atomic<int> g_quiet_destroyed{0};

class Quiet : public Processor::RefObject {
protected:
    Quiet() { ++g_quiet_made; }
    ~Quiet() override { ++g_quiet_destroyed; }
};

void Race() {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 20000; ++i) Processor::Singleton<Quiet>::Instance()->Release();
        });
    for (auto& thread : threads) thread.join();
    const bool ok = g_quiet_made.load() > 0 && g_quiet_made.load() == g_quiet_destroyed.load();
    std::printf("%s\n", ok ? "race ok" : "race bad");
}

using ProbeA = Processor::Singleton<Probe<'a'>>;
using ProbeB = Processor::Singleton<Probe<'b'>>;

Processor::RefObject* Take(char name) {
    return name == 'a' ? static_cast<Processor::RefObject*>(ProbeA::Instance())
                       : static_cast<Processor::RefObject*>(ProbeB::Instance());
}

// Made before every other static object of the program, so destroyed after all of them and
// after the exit handlers that were registered later, the library shutdown among them.
struct LateUse {
    ~LateUse() {
        if (!enabled) return;
        const Processor::Variant text = Processor::Variant::FromString(Processor::String(u"late"));
        const Processor::Variant copy = text;
        Take('a')->Release();
        std::printf("%s\n",
                    copy.GetString() == Processor::String(u"late") ? "late ok" : "late bad");
        std::fflush(stdout);
    }
    bool enabled = false;
};

__attribute__((init_priority(101))) LateUse g_late_use;

}  // namespace

int main(int argc, char** argv) {
    std::map<char, std::deque<Processor::RefObject*>> held;
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        const char name = command.empty() ? 0 : command.back();
        if (command.rfind("make:", 0) == 0 && (name == 'a' || name == 'b')) {
            held[name].push_back(Take(name));
        } else if (command.rfind("release:", 0) == 0 && !held[name].empty()) {
            held[name].front()->Release();
            held[name].pop_front();
        } else if (command == "shutdown") {
            Processor::ShutdownSingletons();
            std::printf("shutdown\n");
            std::fflush(stdout);
        } else if (command == "race") {
            Race();
        } else if (command == "late") {
            g_late_use.enabled = true;
        } else {
            std::fprintf(stderr, "unknown command %s\n", argv[i]);
            return 2;
        }
    }
    return 0;
}

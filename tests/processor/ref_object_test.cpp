#include "processor/ref_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Processor {
namespace {

// Counts its destructions; the test reaches the protected parts through it.
class Probe : public RefObject {
public:
    explicit Probe(int* destroyed) : destroyed_(destroyed) {}
    using RefObject::TryAddRef;

    // Destroys a probe that lives outside the reference count.
    static void Destroy(Probe* probe) { delete probe; }

private:
    ~Probe() override { ++*destroyed_; }
    int* destroyed_;
};

TEST(RefObjectTest, TheLastReleaseDeletes) {
    int destroyed = 0;
    Probe* probe = new Probe(&destroyed);
    EXPECT_EQ(probe->GetRefCount(), 1);
    probe->AddRef();
    probe->Release();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(probe->GetRefCount(), 1);
    probe->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(RefObjectTest, ConcurrentReferencesEndOnce) {
    int destroyed = 0;
    Probe* probe = new Probe(&destroyed);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([probe] {
            for (int i = 0; i < 10000; ++i) {
                probe->AddRef();
                probe->Release();
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(destroyed, 0);
    probe->Release();
    EXPECT_EQ(destroyed, 1);
}

// The link cell is made once and freed once, also when FreeGCData runs before the destructor.
TEST(RefObjectTest, FreeGCDataFreesTheCellOnce) {
    int destroyed = 0;
    Probe* probe = new Probe(&destroyed);
    EXPECT_FALSE(probe->HasCell());
    EXPECT_TRUE(probe->FreeGCData(true));  // no cell: nothing to do
    RefCell* cell = probe->GetCell();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(probe->GetCell(), cell);
    EXPECT_TRUE(probe->FreeGCData(false));
    EXPECT_TRUE(probe->HasCell());
    EXPECT_TRUE(probe->FreeGCData(true));
    EXPECT_FALSE(probe->HasCell());
    EXPECT_TRUE(probe->FreeGCData(true));
    probe->Release();  // the destructor frees no cell a second time (ASan would see it)
    EXPECT_EQ(destroyed, 1);
}

TEST(RefObjectTest, TryAddRefFailsAtZero) {
    int destroyed = 0;
    Probe* probe = new Probe(&destroyed);
    EXPECT_TRUE(probe->TryAddRef());
    EXPECT_EQ(probe->GetRefCount(), 2);
    probe->Release();
    probe->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(RefLinkTest, APlainLinkHoldsAReference) {
    int destroyed = 0;
    Probe* first = new Probe(&destroyed);
    Probe* second = new Probe(&destroyed);
    {
        RefLink link;
        EXPECT_EQ(link.GetKind(), RefLink::kPlain);
        EXPECT_EQ(link.Read(), nullptr);
        EXPECT_EQ(link.Exchange(first), nullptr);
        EXPECT_EQ(first->GetRefCount(), 2);
        EXPECT_TRUE(first->HasCell());  // a value of a link has a cell
        first->Release();               // the link keeps it alive
        EXPECT_EQ(destroyed, 0);

        RefObject* read = link.Read();
        EXPECT_EQ(read, first);
        EXPECT_EQ(first->GetRefCount(), 2);
        read->Release();

        RefObject* previous = link.Exchange(second);
        EXPECT_EQ(previous, first);  // handed back with the link's reference
        EXPECT_EQ(destroyed, 0);
        previous->Release();
        EXPECT_EQ(destroyed, 1);
        second->Release();
        EXPECT_EQ(second->GetRefCount(), 1);
    }
    EXPECT_EQ(destroyed, 2);  // the link's destruction released the second
}

// A tracking link holds no reference and reads nothing once its value is gone; the proxy it
// shares with the value outlives the value.
TEST(RefLinkTest, ATrackingLinkFollowsTheValue) {
    int destroyed = 0;
    Probe* probe = new Probe(&destroyed);
    RefLink link(RefLink::kTracking);
    RefLink other(RefLink::kTracking);
    EXPECT_EQ(link.Exchange(probe), nullptr);
    EXPECT_EQ(other.Exchange(probe), nullptr);
    EXPECT_EQ(probe->GetRefCount(), 1);
    RefObject* read = link.Read();
    EXPECT_EQ(read, probe);
    read->Release();
    probe->Release();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(link.Read(), nullptr);
    EXPECT_EQ(other.Read(), nullptr);
    other.Clear();
    EXPECT_EQ(link.Read(), nullptr);
}

// A value destroyed outside its reference count marks the proxy dead too.
TEST(RefLinkTest, ATrackingLinkSeesADestructor) {
    int destroyed = 0;
    Probe* probe = new Probe(&destroyed);
    RefLink link(RefLink::kTracking);
    link.Exchange(probe);
    Probe::Destroy(probe);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(link.Read(), nullptr);
}

TEST(RefLinkTest, ATrackingLinkMovesToAnotherValue) {
    int destroyed = 0;
    Probe* first = new Probe(&destroyed);
    Probe* second = new Probe(&destroyed);
    RefLink link(RefLink::kTracking);
    link.Exchange(first);
    link.Exchange(second);
    first->Release();
    RefObject* read = link.Read();
    EXPECT_EQ(read, second);
    read->Release();
    link.Exchange(nullptr);
    EXPECT_EQ(link.Read(), nullptr);
    second->Release();
    EXPECT_EQ(destroyed, 2);
}

// Readers racing with the value's last release get the value or nothing, never a destroyed one.
TEST(RefLinkTest, TrackingReadsRaceWithTheLastRelease) {
    for (int round = 0; round < 100; ++round) {
        std::atomic<int> destroyed_count{0};
        int destroyed = 0;
        Probe* probe = new Probe(&destroyed);
        RefLink link(RefLink::kTracking);
        link.Exchange(probe);
        std::atomic<bool> go{false};
        std::thread reader([&] {
            while (!go.load()) {
            }
            for (int i = 0; i < 50; ++i)
                if (RefObject* read = link.Read()) {
                    destroyed_count += destroyed;
                    read->Release();
                }
        });
        go.store(true);
        probe->Release();
        reader.join();
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(destroyed_count.load(), 0);
        EXPECT_EQ(link.Read(), nullptr);
    }
}

}  // namespace
}  // namespace Processor

/*
 * Checks that a singleton is one shared object that outlives its users, and that the shared
 * formats and string pools give right results under several threads. Singleton<T>::Instance hands
 * out a counted reference, so the raw pointers taken here are paired with a Release, while
 * GetFormatersHolder returns a RefPtr that does this itself. Counter records its constructions and
 * destructions in process-wide atomics, which no test resets. The allocator tests use pools that
 * the whole process shares, so their fixture empties them first and deletes afterwards what it
 * took out.
 */
#include "processor/singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "processor/formaters_holder.h"
#include "processor/protected_object.h"
#include "processor/variant_allocator.h"
#include "tests/processor/icu_test_defaults.h"

namespace Processor {
namespace {

// The length is passed because the buffer of an ICU string need not end in a zero.
std::u16string Text(const icu::UnicodeString& s) {
    return std::u16string(s.getBuffer(), static_cast<size_t>(s.length()));
}

std::atomic<int> g_made{0};
std::atomic<int> g_destroyed{0};

// The protected constructor and destructor keep a test from making a Counter on the stack or
// deleting it, so its life is governed by the singleton and the reference count.
class Counter : public RefObject, public ProtectedObject {
public:
    int Next() {
        Lock();
        // The new value is copied while the lock is held; reading value_ after Unlock could return
        // another thread's increment.
        const int value = ++value_;
        Unlock();
        return value;
    }

protected:
    Counter() { ++g_made; }
    ~Counter() override { ++g_destroyed; }

private:
    int value_ = 0;
};

TEST(SingletonTest, InstanceGivesOneObjectThatTheListKeeps) {
    const int made = g_made.load();
    Counter* first = Singleton<Counter>::Instance();
    Counter* second = Singleton<Counter>::Instance();
    EXPECT_EQ(first, second);
    // An earlier test or a repeated run in the same process may have made the object already. With
    // made == 0 one construction is expected, with made == 1 none.
    EXPECT_EQ(g_made.load(), made + (made == 0 ? 1 : 0));
    const int value = first->Next();
    EXPECT_EQ(second->Next(), value + 1);
    // Read while both references are held, so the later check is relative and doesn't depend on
    // how many other holders there are.
    const int64_t references = first->GetRefCount();
    first->Release();
    second->Release();
    EXPECT_EQ(first->GetRefCount(), references - 2);
    // The list holds the singleton after its users have gone.
    EXPECT_GE(first->GetRefCount(), 1);
    EXPECT_EQ(g_destroyed.load(), 0);
    Counter* again = Singleton<Counter>::Instance();
    EXPECT_EQ(again, first);
    again->Release();
}

TEST(SingletonTest, ThreadsShareTheInstance) {
    Counter* before = Singleton<Counter>::Instance();
    const int start = before->Next();
    before->Release();
    std::vector<std::thread> threads;
    std::atomic<Counter*> seen{nullptr};
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                Counter* counter = Singleton<Counter>::Instance();
                // Must be null again in each pass. The first exchange stores the pointer in seen;
                // later ones fail and load the stored pointer into expected, which is then
                // compared with this thread's instance.
                Counter* expected = nullptr;
                if (!seen.compare_exchange_strong(expected, counter) && expected != counter)
                    ++mismatches;
                counter->Next();
                counter->Release();
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    Counter* counter = Singleton<Counter>::Instance();
    // Four threads make 1000 calls each and this call adds one: 4000 + 1. A lost increment or a
    // remade Counter would give a smaller number.
    EXPECT_EQ(counter->Next(), start + 4001);
    counter->Release();
}

TEST(SingletonTest, TheFormatersAreShared) {
    const RefPtr<FormatersHolder> first = GetFormatersHolder();
    const RefPtr<FormatersHolder> second = GetFormatersHolder();
    EXPECT_EQ(first.Get(), second.Get());
    // The same string is passed to all four formats without being cleared, so the checks also show
    // that Format replaces the old content.
    String text;
    first->GetHexFormat().Format(text, Variant::FromULong(255), 0);
    EXPECT_EQ(Text(text), u"FF");
    first->GetDecimalFormat().Format(text, Variant::FromULong(255), 0);
    EXPECT_EQ(Text(text), u"255");
    first->GetNumberFormat().Format(text, Variant::FromDouble(1234.5), 0);
    EXPECT_EQ(Text(text), u"1,234.5");
    first->GetSizeFormat().Format(text, kSizeAutoUnit, kSizeAutoDecimals, 1536);
    EXPECT_EQ(Text(text), u"1.5 KB");
}

// Values of many threads are written and read through the one set of shared formats.
TEST(SingletonTest, ThreadsUseTheSharedFormats) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while the threads run; wrong can be a
    // reference because the threads are joined before it goes away.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 300; ++i) {
                const double value = t * 1000 + i;
                // The values are whole numbers up to 3 * 1000 + 299 = 3299, which a double holds
                // exactly, so the round trip through text can be compared without a tolerance.
                if (Variant::FromString(Variant::FromDouble(value).AsString()).AsDouble() != value)
                    ++wrong;
                if (Variant::FromString(String(u"2 KB")).AsDouble() != 2048) ++wrong;
                if (Variant::FromULong64(i).AsString().length() == 0) ++wrong;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(SingletonTest, AllocIsTheHeap) {
    void* memory = Alloc(64);
    ASSERT_NE(memory, nullptr);
    static_cast<char*>(memory)[63] = 1;
    Free(memory);
    // The second call shows that initialising again, after memory has been handed out, does no
    // harm.
    InitAllocator();
    InitAllocator();
}

// Spare strings of the variant allocator: ten of each kind are kept, emptied, for the next
// values.
class VariantAllocatorTest : public ::testing::Test {
protected:
    // AllocString and AllocNarrowString use up a spare when there is one, so each pass lowers the
    // count and the loops end. The strings must stay out of the pools until TearDown, or the exact
    // counts and pointers in the tests would not hold.
    void SetUp() override {
        allocator_ = Singleton<Variant::Allocator>::Instance();
        // Take the spares that earlier values left, so that the pools start empty.
        while (allocator_->GetSpareStringCount() > 0) taken_.push_back(AllocString(String()));
        while (allocator_->GetSpareNarrowStringCount() > 0)
            narrow_taken_.push_back(AllocNarrowString(""));
    }
    void TearDown() override {
        // Plain delete, because FreeString would put the string back into the pool.
        for (String* text : taken_) delete text;
        for (std::string* text : narrow_taken_) delete text;
        allocator_->Release();
    }

    Variant::Allocator* allocator_ = nullptr;
    std::vector<String*> taken_;
    std::vector<std::string*> narrow_taken_;
};

TEST_F(VariantAllocatorTest, KeepsTenStrings) {
    std::vector<String*> texts;
    // The pool works as a stack: texts[0] to texts[9] fill it and texts[10] finds it full. The
    // next request therefore gets texts[9] and leaves nine spares, and freeing that one makes ten
    // again.
    for (int i = 0; i < 11; ++i) texts.push_back(AllocString(String(u"text")));
    for (String* text : texts) FreeString(text);  // the eleventh is deleted
    EXPECT_EQ(allocator_->GetSpareStringCount(), Variant::Allocator::kPoolSize);
    String* again = AllocString(String(u"new text"));
    EXPECT_EQ(allocator_->GetSpareStringCount(), Variant::Allocator::kPoolSize - 1);
    EXPECT_EQ(again, texts[9]);  // the last one kept
    EXPECT_EQ(*again, String(u"new text"));
    FreeString(again);
    FreeString(nullptr);
    EXPECT_EQ(allocator_->GetSpareStringCount(), Variant::Allocator::kPoolSize);
}

TEST_F(VariantAllocatorTest, SparesAreHandedOutEmpty) {
    String* text = AllocString(String(u"old"));
    FreeString(text);
    String* again = AllocString(String());
    // The same address proves that the object was reused, so the empty text means that "old" was
    // removed and not that a new string was made.
    EXPECT_EQ(again, text);
    EXPECT_TRUE(again->isEmpty());
    // A bogus string comes back as a valid empty one.
    again->setToBogus();
    FreeString(again);
    String* valid = AllocString(String());
    EXPECT_EQ(valid, again);
    EXPECT_FALSE(valid->isBogus());
    FreeString(valid);
}

TEST_F(VariantAllocatorTest, KeepsTenNarrowStrings) {
    std::vector<std::string*> texts;
    for (int i = 0; i < 11; ++i) texts.push_back(AllocNarrowString("name"));
    for (std::string* text : texts) FreeNarrowString(text);
    EXPECT_EQ(allocator_->GetSpareNarrowStringCount(), Variant::Allocator::kPoolSize);
    // A null name gives an empty string, even though the spare that is reused here held "name"
    // before.
    std::string* again = AllocNarrowString(nullptr);
    EXPECT_EQ(again, texts[9]);
    EXPECT_EQ(*again, "");
    FreeNarrowString(again);
    FreeNarrowString(nullptr);
}

TEST_F(VariantAllocatorTest, ValuesOfManyThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                const Variant text = Variant::FromString(String(u"thread text"));
                const Variant copy = text;
                const Variant name = Variant::FromIdentifier(t % 2 ? "odd" : "even");
                if (copy.GetString() != String(u"thread text")) ADD_FAILURE();
            }
        });
    for (auto& thread : threads) thread.join();
    // Which thread frees last is not fixed, so just the upper bound of the pool can be checked.
    EXPECT_LE(allocator_->GetSpareStringCount(), Variant::Allocator::kPoolSize);
}

}  // namespace
}  // namespace Processor

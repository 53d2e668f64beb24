// Prints the object model library's start-up tables as they are when main starts. The program is
// linked with the library but names none of its symbols: it finds the library's test seam with
// dlsym, so the tables are there only if the whole library was linked in and its static
// initialisers ran. Last, it gives the global traits holder a trait that reports its own
// destruction, which happens only when the holder is destroyed at exit.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "enterprise/common/por/startup_tables_detail.h"
#include "enterprise/common/strings/utf8.h"

namespace {

// Each of these 21 names is looked up by itself. The table's size is printed as well, so a pattern
// that is in the table but not in this list still shows in the output.
const char* const kPatternNames[] = {"AnyValue",
                                     "Between",
                                     "EqualValue",
                                     "Greater",
                                     "GreaterEqual",
                                     "IncludedInArray",
                                     "ValueIncludedInArray",
                                     "In",
                                     "ValueIn",
                                     "Is",
                                     "Less",
                                     "LessEqual",
                                     "Like",
                                     "Not",
                                     "Or",
                                     "Source",
                                     "PrimaryKey",
                                     "ForeignKey",
                                     "DirectRelative",
                                     "HasIntersection",
                                     "Equal"};

// Entry i is compared with channel_names[i] of the library, so the order must follow that table
// and there must be at least kChannelNameCount entries.
const Por::Name kChannelLiterals[] = {"TimeNowOffset",   "CacheReadDisabled", "ChannelID",
                                      "ChannelCreation", "ChannelRemoval",    "ChannelError"};

// The holder gives out its traits one by one to a processor, so the total is gathered in count and
// read after the walk.
class TraitCounter : public Por::ItemProcessor<const Por::View::Trait> {
public:
    bool Process(const Por::View::Trait&) override {
        ++count;
        return false;
    }
    int count = 0;
};

// A minimal value for the trait below. It serves as its own set of traits, which is empty, so
// GetTraits can return the object itself and both ForEach methods do nothing.
class NilValueUnit final : public Por::View::Unit,
                           public Por::View::NilValue,
                           public Por::View::Traits {
public:
    void Accept(Por::View::UnitReader& reader) const override {
        // The cast says which base is meant, as the object also converts to Unit and Traits.
        reader.Visit(static_cast<const Por::View::NilValue&>(*this));
    }
    const Por::View::Traits& GetTraits() const override { return *this; }
    void ForEach(Por::ItemProcessor<const Por::View::Trait>&) const override {}
    void ForEach(const Por::Name&, Por::ItemProcessor<const Por::View::Trait>&) const override {}
};

// Writes with write(2): it runs among the static destructors, after stdio may be gone.
class ExitReportingTrait final : public Por::View::Trait {
public:
    ~ExitReportingTrait() override {
        static const char kText[] = "the global holder's trait was destroyed\n";
        // The size of the array includes the closing NUL, which is not written.
        static_cast<void>(write(STDOUT_FILENO, kText, sizeof kText - 1));
    }
    const Por::Name& GetName() const override { return name_; }
    const Por::View::Unit& GetValue() const override { return value_; }

private:
    Por::Name name_{"ExitReport"};
    NilValueUnit value_;
};

std::string Utf8(const std::u16string& text) { return Common::MakeUtf8String(text.c_str()); }

}  // namespace

int main() {
    using GetTables = decltype(&PorDetailStartupTables);
    // The function is named in decltype for its type alone, which is not evaluated and so makes no
    // reference for the linker. dlsym searches for exactly this string, so the function needs an
    // unmangled name that is visible to dynamic lookup.
    const auto get_tables =
        reinterpret_cast<GetTables>(dlsym(RTLD_DEFAULT, "PorDetailStartupTables"));
    if (get_tables == nullptr) {
        std::printf("the library's start-up tables are missing\n");
        return 1;
    }
    // The struct holds pointers to the library's own objects, so what is done through it, such as
    // the Add at the end, changes the real tables.
    const Por::detail::StartupTables tables = get_tables();
    for (const char* name : kPatternNames) {
        // A name made from a std::string has hash 0, so the table must find it by its text.
        std::printf("pattern %s: %s\n", name,
                    tables.patterns->count(Por::Name(std::string(name))) ? "found" : "missing");
    }
    std::printf("patterns: %zu\n", tables.patterns->size());

    TraitCounter counter;
    // Counted before this program adds its own trait, so the number covers just what start-up left
    // in the holder.
    tables.global_traits->ForEach(counter);
    std::printf("global traits: %d\n", counter.count);

    std::printf("registry name: %s\n", Utf8(*tables.registry_name).c_str());
    for (size_t i = 0; i < Por::detail::kChannelNameCount; ++i) {
        const Por::Name& name = *tables.channel_names[i];
        // The text counts as the name's own when its address differs from that of the literal
        // here; the equality after it compares the characters.
        std::printf("channel name %s: hash %llu, own text %s, %s\n", name.GetText(),
                    static_cast<unsigned long long>(name.GetHash()),
                    name.GetText() != kChannelLiterals[i].GetText() ? "yes" : "no",
                    name == kChannelLiterals[i] ? "equal to the literal name" : "different");
    }
    std::printf("node names:");
    for (size_t i = 0; i < Por::detail::kNodeNameCount; ++i)
        std::printf(" %s", tables.node_names[i]->c_str());
    std::printf("\noperator texts: %s %s\n", Utf8(*tables.operator_texts[0]).c_str(),
                Utf8(*tables.operator_texts[1]).c_str());
    for (size_t i = 0; i < Por::detail::kObjectRecordCount; ++i) {
        const Serialization::NameDescriptor& record = *tables.object_records[i];
        // A record is empty when its id, flags and version are 0 and both its type and factory are
        // unset; the name is not part of the test.
        std::printf("record %s: empty %s\n", record.name.c_str(),
                    record.id == 0 && !record.type && !record.factory && record.flags == 0 &&
                            record.version == 0
                        ? "yes"
                        : "no");
    }
    std::printf("empty reference: %s\n", *tables.empty_reference ? "no" : "yes");
    // The message below is printed only after both calls have returned.
    tables.mutex->Lock();
    tables.mutex->Unlock();
    std::printf("mutex: locked and unlocked\n");
    // The trait's message goes past stdio through write, so lines still in the buffer, as with a
    // pipe, could otherwise come out after it.
    std::fflush(stdout);

    std::unique_ptr<Por::View::Trait> trait = std::make_unique<ExitReportingTrait>();
    // Comes last, so that the added trait affects none of the output above.
    tables.global_traits->Add(trait);
    return 0;
}

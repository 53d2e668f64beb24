/*
 * Checks how a PackageList is filled from a feature's XML, how it is searched and when it deletes
 * its packages. The parsing tests share a pool of six named packages: Read sets the kernel release
 * and the C library version, parses a feature body against the pool and returns the chosen names
 * as one text. The C library version is remembered between parses once it is known, so tests that
 * change it have to mind that state. The search and ownership tests use small packages of their
 * own, which count name reads or live objects.
 */
#include "linux_install/engine/package_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/xml/xml_tag.h"
#include "linux_install/driver/services/kernel_info_detail.h"
#include "linux_install/engine/install_conditions_detail.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/name_dependency.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/package_descr.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/package_texts.h"
#include "tests/support/xml_trees.h"

namespace {

using test_support::Fake;
using test_support::ParseXml;
using test_support::XmlTree;

// The names of the list's packages, separated by ','.
std::string Names(const PackageList& list) {
    // The comma goes before each name but the first, so an empty list gives an empty text.
    std::string names;
    for (const std::string& name : test_support::PackageNames(list))
        names += (names.empty() ? "" : ",") + name;
    return names;
}

// The pool is built in a fixed order, and the search test addresses it by index: A is 0, B is 1, C
// is 2, blkshot26_modules is 3, blkshot_modules is 4 and compat is 5.
class PackageListTest : public ::testing::Test {
protected:
    PackageListTest() {
        for (const char* name : {"A", "B", "C", "blkshot26_modules", "blkshot_modules", "compat"}) {
            const XmlTree element = ParseXml(std::string("<package name=\"") + name + "\"/>");
            // The pool was constructed as an owning list, so release() hands the package over to
            // it; keeping the unique_ptr as well would delete the package twice.
            pool_.Append(CreatePackageDescr(*element).release());
        }
    }

    // The packages that a feature body names, on a machine with `kernel` and `glibc`.
    std::string Read(const std::string& body, const char* kernel = "3.10.0-1160.el7.x86_64",
                     const char* glibc = "2.17") {
        // Both values have to be set before the list is built, because its constructor evaluates
        // the conditions. An error of the parse passes through to the caller, which the tests of
        // refused input depend on.
        Driver::detail::SetKernelReleaseForTesting(kernel);
        Fake().glibc_version = glibc;
        const XmlTree feature = ParseXml("<feature_def>" + body + "</feature_def>");
        // This list is temporary and gone when Read returns, while pool_ keeps owning the packages
        // it named and serves the next call.
        return Names(PackageList(pool_, *feature, false));
    }

    test_support::FakeDriverScope driver_;
    PackageList pool_{true};
};

TEST_F(PackageListTest, ReadsPackagesAndTheChosenBranchesInDocumentOrder) {
    // With "be" the version of the machine has to be at least 2.6: 2.6.9 and 3.10.0 take
    // blkshot26_modules, 2.4.21 takes the "else".
    const std::string kKernelIf =
        "<if component=\"kernel\" condition=\"be\" version=\"2.6\">"
        "<package name=\"blkshot26_modules\"/>"
        "<else><package name=\"blkshot_modules\"/></else></if>";
    // Versions are compared number by number, not as text. 2.17 is not below 2.5, since 17 is
    // greater than 5, so the "l" case yields nothing; 2.5 is below 2.12, so the nested case ends
    // in compat. When a condition holds, its "else" parts are skipped and the packages around them
    // count; when it fails, it is the reverse.
    const struct {
        std::string body;
        const char* kernel;
        const char* glibc;
        const char* names;
    } kCases[] = {
        {"<package name=\"B\"/><package name=\"A\"/><package name=\"B\"/>", "", "", "B,A,B"},
        {"<package name=\"A\"/>" + kKernelIf + "<package name=\"C\"/>", "3.10.0-1160.el7.x86_64",
         "", "A,blkshot26_modules,C"},
        {kKernelIf, "2.6.9-89.EL", "", "blkshot26_modules"},
        {kKernelIf, "2.4.21-4.EL", "", "blkshot_modules"},
        // An unknown kernel release reads as older than any version.
        {kKernelIf, "", "", "blkshot_modules"},
        // Every "else" of a false condition counts, in order; none adds nothing.
        {"<if component=\"glibc\" condition=\"b\" version=\"2.5\"><package name=\"A\"/>"
         "<else><package name=\"B\"/></else><package name=\"C\"/>"
         "<else><package name=\"compat\"/></else></if>",
         "", "2.3.4", "B,compat"},
        {"<if component=\"glibc\" condition=\"b\" version=\"2.5\"><package name=\"A\"/>"
         "<else><package name=\"B\"/></else><package name=\"C\"/></if>",
         "", "2.17", "A,C"},
        {"<if component=\"glibc\" condition=\"l\" version=\"2.5\"><package name=\"A\"/></if>", "",
         "2.17", ""},
        // The condition defaults to "eq".
        {"<if component=\"glibc\" version=\"2.17\"><package name=\"A\"/></if>", "", "2.17", "A"},
        // Nested conditions.
        {"<if component=\"kernel\" condition=\"b\" version=\"2\">"
         "<if component=\"glibc\" condition=\"be\" version=\"2.12\"><package name=\"A\"/>"
         "<else><package name=\"compat\"/></else></if></if>",
         "5.4.0", "2.5", "compat"},
        // Elements that add nothing, wherever they stand; the feature's own "else" included.
        {"<title>T</title><description>D</description><else><package name=\"A\"/></else>"
         "<reg-value><root>CURRENT_USER</root></reg-value><package name=\"C\"/>",
         "", "", "C"},
    };
    for (const auto& c : kCases) {
        // The version found in one case would otherwise decide the following ones. With 2.3.4 kept
        // from the case that yields "B,compat", the next one would give "B" instead of "A,C".
        Engine::detail::ForgetGlibcVersionForTesting();
        EXPECT_EQ(Read(c.body, c.kernel, c.glibc), c.names) << c.body;
    }
}

TEST_F(PackageListTest, AnUnknownCLibraryTakesTheOldLibraryBranchAfterAWarning) {
    test_support::LogCapture log;
    // The empty version reads as older than 2.3.2, so the "l" condition holds and compat is chosen
    // instead of the "else".
    EXPECT_EQ(Read("<if component=\"glibc\" condition=\"l\" version=\"2.3.2\">"
                   "<package name=\"compat\"/><else><package name=\"A\"/></else></if>",
                   "", ""),
              "compat");
    const std::vector<std::string> expected = {"Used version of \"glibc\" is \"\"",
                                               "Cannot determine version of used glibc"};
    // The whole list is compared, so the order counts too: first the version used, then the
    // warning.
    EXPECT_EQ(log.Messages(), expected);
}

TEST_F(PackageListTest, LogsTheVersionItCompares) {
    test_support::LogCapture log;
    // The condition has no children and the result is dropped: the version is logged for the
    // comparison itself, even when no package depends on it.
    Read("<if component=\"kernel\" condition=\"be\" version=\"2.6\"/>", "4.18.0-80.el8.x86_64");
    const std::vector<std::string> expected = {
        "Used version of \"kernel\" is \"4.18.0-80.el8.x86_64\""};
    EXPECT_EQ(log.Messages(), expected);
}

TEST_F(PackageListTest, KeepsTheCLibraryVersionOnceKnown) {
    const std::string body =
        "<if component=\"glibc\" condition=\"be\" version=\"2.12\"><package name=\"A\"/>"
        "<else><package name=\"B\"/></else></if>";
    // While it is unknown, every condition asks again.
    EXPECT_EQ(Read(body, "", ""), "B");
    EXPECT_EQ(Read(body, "", "2.17"), "A");
    // Known: a later answer of the driver changes nothing.
    EXPECT_EQ(Read(body, "", "2.5"), "A");
}

// One refused feature body with the error it must raise: an InternalError when `internal` is set,
// otherwise a FatalError whose whole description is `text`.
struct ErrorCase {
    std::string body;
    bool internal;
    std::string text;  // an internal error's text after its "Internal error at file:line: "
};

TEST_F(PackageListTest, RefusesWhatTheGrammarDoesNotKnow) {
    // A condition that is left out means "eq", but one that is present and empty is refused. A
    // package without a name is looked up under the empty name and not found. The feature_def
    // inside the "if" is reached because the default kernel 3.10.0 satisfies "b" 2.
    const ErrorCase kCases[] = {
        {"<package name=\"missing\"/>", false, "Cannot find package missing."},
        {"<package/>", false, "Cannot find package ."},
        {"<package name=\"a\"/>", false, "Cannot find package a."},  // names are exact
        {"<packages name=\"A\"/>", true, "Unknown tag \"packages\""},
        {"<if component=\"kernel\" condition=\"b\" version=\"2\"><feature_def/></if>", true,
         "Unknown tag \"feature_def\""},
        {"<if component=\"kernel\" condition=\"lt\" version=\"2.6\"/>", true,
         "Bad <if>: component=\"kernel\" condition=\"lt\" version=\"2.6\""},
        {"<if component=\"kernel\" condition=\"\" version=\"2.6\"/>", true,
         "Bad <if>: component=\"kernel\" condition=\"\" version=\"2.6\""},
        {"<if component=\"glibc\" condition=\"be\"/>", true,
         "Bad <if>: component=\"glibc\" condition=\"be\" version=\"\""},
        {"<if condition=\"be\" version=\"2.6\"/>", true, "Unknown component: \"\""},
        {"<if component=\"Kernel\" condition=\"be\" version=\"2.6\"/>", true,
         "Unknown component: \"Kernel\""},
    };
    const std::string prefix = "Internal error at linux_install/engine/";
    for (const ErrorCase& c : kCases) {
        try {
            Read(c.body);
            ADD_FAILURE() << "no error: " << c.body;
        } catch (const InternalError& error) {
            EXPECT_TRUE(c.internal) << c.body;
            const std::string text = error.GetDescription();
            // The file name and line in the middle of the message change with the engine's
            // sources, so just its beginning and its end are compared.
            EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
            // Without this check a shorter text would make the subtraction below wrap around, and
            // substr would throw instead of reporting a plain failure.
            ASSERT_GE(text.size(), c.text.size());
            EXPECT_EQ(text.substr(text.size() - c.text.size()), c.text);
        } catch (const FatalError& error) {
            EXPECT_FALSE(c.internal) << c.body;
            EXPECT_STREQ(error.GetDescription(), c.text.c_str());
        }
    }
}

TEST_F(PackageListTest, AFailedParseAppendsNothing) {
    const XmlTree good = ParseXml("<feature_def><package name=\"A\"/></feature_def>");
    PackageList list(pool_, *good, false);
    // B is found before the parse fails at "missing", so a list that was filled as the parse went
    // along would end as "A,B".
    const XmlTree bad =
        ParseXml("<feature_def><package name=\"B\"/><package name=\"missing\"/></feature_def>");
    EXPECT_THROW(list.Parse(pool_, *bad), FatalError);
    EXPECT_EQ(Names(list), "A");
    // The list stays usable after the failure, and a further parse adds to what is there instead
    // of replacing it.
    list.Parse(pool_, *good);
    EXPECT_EQ(Names(list), "A,A");
}

TEST_F(PackageListTest, AMissingChildIsAnInternalError) {
    // The tag is put together by hand to give it a null child, with a text entry before and after
    // that child.
    Common::XmlTag feature("feature_def");
    feature.Children.push_back(nullptr);
    feature.Text = {u"", u""};
    try {
        PackageList list(pool_, feature, false);
        FAIL() << "no error";
    } catch (const InternalError& error) {
        const std::string text = error.GetDescription();
        // The null child shows up in the message as "tag=0".
        EXPECT_NE(text.find(": Internal parser error: tag=0"), std::string::npos) << text;
    }
    // The null entry is taken out before the tag's destructor runs.
    feature.Children.clear();
}

TEST_F(PackageListTest, FindsByExactNameAndByDependency) {
    // Both string types are accepted. Names have to match in case, and an empty name finds
    // nothing.
    EXPECT_EQ(pool_.Find(std::string("B")), pool_[1]);
    EXPECT_EQ(pool_.Find(Processor::String(u"blkshot_modules")), pool_[4]);
    EXPECT_EQ(pool_.Find(std::string("b")), nullptr);
    EXPECT_EQ(pool_.Find(std::string("")), nullptr);

    const NameDependency needs_c(Processor::String(u"C"));
    EXPECT_EQ(pool_.FindSatisfying(needs_c), pool_[2]);
    EXPECT_TRUE(pool_.IsSatisfied(needs_c));
    // None of the pool's packages is named "/bin/sh", so the requirement stays open, and
    // IsSatisfied agrees with FindSatisfying.
    const NameDependency needs_capability(Processor::String(u"/bin/sh"));
    EXPECT_EQ(pool_.FindSatisfying(needs_capability), nullptr);
    EXPECT_FALSE(pool_.IsSatisfied(needs_capability));
}

// A package whose name is read through a counter.
class NamedPackage : public PackageImpl {
public:
    explicit NamedPackage(std::string name) : name_(std::move(name)) {}
    Processor::String Query(int32_t field) override {
        // Just reads of the name are counted; queries for other fields leave the counter alone.
        if (field == kPackageName) ++name_reads;
        return field == kPackageName ? WidenBytes(name_) : Processor::String();
    }
    void GetDependencies(DependencyList&) override {}
    uint64_t GetSize() override { return 0; }
    bool IsLocalRpm() override { return false; }
    int name_reads = 0;

private:
    std::string name_;
};

// A requirement that only the packages of its name with the mark satisfy.
class MarkedDependency : public NameDependency {
public:
    MarkedDependency(const char16_t* name, const Package* marked)
        : NameDependency(Processor::String(name)), marked_(marked) {}
    bool IsSatisfiedBy(Package& package) const override {
        // The address is compared first, so for an unmarked package the base class is not asked
        // and the package's name is not read by this check.
        return &package == marked_ && NameDependency::IsSatisfiedBy(package);
    }

private:
    const Package* marked_;
};

// The searches answer as a walk over the list would, whatever was appended, taken out or
// reordered since the last one, and read each package's name once while the list is unchanged.
TEST_F(PackageListTest, SearchesFollowEveryChangeOfTheList) {
    // These packages live on the stack, so they may be put only into a list that does not own
    // them, as the default-constructed one below.
    NamedPackage a("A"), b1("B"), b2("B"), c("C");
    PackageList list;
    list.Append(&a);
    EXPECT_EQ(list.Find(std::string("B")), nullptr);
    list.Append(&b1);
    list.Append(&b2);
    EXPECT_EQ(list.Find(std::string("B")), &b1);  // the first of the name
    EXPECT_EQ(list.Find(std::string("A")), &a);
    // Searches ran both before and after the two appends, yet each name was read once: appending
    // does not make the list read A's name again.
    for (const NamedPackage* package : {&a, &b1, &b2}) EXPECT_EQ(package->name_reads, 1);
    // The search goes on past b1, which has the right name but not the mark. In the next check the
    // mark is on c, whose name is not B, so nothing fits.
    EXPECT_EQ(list.FindSatisfying(MarkedDependency(u"B", &b2)), &b2);
    EXPECT_EQ(list.FindSatisfying(MarkedDependency(u"B", &c)), nullptr);
    EXPECT_EQ(a.name_reads, 1);  // no package of another name is asked

    // Removing the first B must bring the second one forward; an answer remembered from the
    // earlier search would still be b1.
    list.RemoveIf([&](Package* package) { return package == &b1; });
    EXPECT_EQ(list.Find(std::string("B")), &b2);
    list.Append(&c);
    // Reorder gets exactly the packages that the list holds, a, b2 and c, in a new order. No
    // search comes between the append and this call, so the next one has to cope with both
    // changes.
    list.Reorder({&c, &b2, &a});
    EXPECT_EQ(list[0], &c);
    EXPECT_EQ(list.Find(std::string("C")), &c);
    EXPECT_EQ(list.Find(std::string("B")), &b2);
    // Emptying the list leaves the packages themselves alive, but the name C found a moment ago
    // must no longer be found.
    list.RemoveIf([](Package*) { return true; });
    EXPECT_EQ(list.Find(std::string("C")), nullptr);
}

// Counts the packages alive, to see which lists delete theirs.
class CountedPackage : public PackageImpl {
public:
    // The counter is held by reference, so it has to outlive every package that counts in it; the
    // test declares it first.
    explicit CountedPackage(int& alive) : alive_(alive) { ++alive_; }
    ~CountedPackage() override { --alive_; }
    Processor::String Query(int32_t) override { return Processor::String(); }
    void GetDependencies(DependencyList&) override {}
    uint64_t GetSize() override { return 0; }
    bool IsLocalRpm() override { return false; }

private:
    int& alive_;
};

TEST_F(PackageListTest, OnlyAnOwningListDeletesItsPackages) {
    int alive = 0;
    CountedPackage kept(alive);
    {
        PackageList borrowing;
        borrowing.Append(&kept);
        // The same package goes in twice and is kept twice. If this list deleted its packages, it
        // would delete a stack object, and do so two times.
        borrowing.Append(&kept);
        EXPECT_EQ(borrowing.size(), 2u);
    }
    EXPECT_EQ(alive, 1);
    {
        PackageList owning(true);
        // The list takes over both new objects: the counter goes from 1 to 3 and falls back to 1
        // when the list ends, with `kept` as the one left.
        owning.Append(new CountedPackage(alive));
        owning.Append(new CountedPackage(alive));
        EXPECT_EQ(alive, 3);
    }
    EXPECT_EQ(alive, 1);
}

}  // namespace

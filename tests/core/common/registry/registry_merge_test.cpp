// The three-way merge of a save, row by row of its rules, and the shape of the merged document.
#include "core/common/registry/registry_merge.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/common/registry/registry_document.h"
#include "tests/support/assert_capture.h"
#include "tests/support/xml_trees.h"

namespace {

using Common::Registry::MergeItem;
using Common::Registry::MergeRegistryTrees;
using Common::Registry::PickMergedItem;
using test_support::XmlTree;

XmlTree Parse(const std::string& text) {
    if (text.empty()) return test_support::MakeXmlTree(nullptr);
    test_support::LoadResult loaded = test_support::LoadXmlText(text);
    EXPECT_TRUE(loaded.ok) << text;
    return std::move(loaded.root);
}

// The merged document of three documents (an empty text: no document), written compactly.
std::string Merge(const std::string& original, const std::string& current,
                  const std::string& on_disk) {
    const XmlTree o = Parse(original);
    const XmlTree n = Parse(current);
    const XmlTree d = Parse(on_disk);
    Common::XmlDocument result = Common::MakeRegistryElement(u"G");
    MergeRegistryTrees(o.get(), n.get(), d.get(), *result);
    std::string text = test_support::SaveXmlText(result.get(), Common::XML_SAVE_NO_DECLARATION);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    return text.substr(0, text.size() - 2);
}

std::string Doc(const std::string& body) { return "<registry name=\"G\">" + body + "</registry>"; }
std::string Value(const std::string& name, const std::string& data) {
    return "<value name=\"" + name + "\" type=\"TString\">\"" + data + "\"</value>";
}

TEST(RegistryMergeTest, EachRowOfTheRules) {
    const XmlTree one = Parse("<value name=\"x\"/>");
    const XmlTree two = Parse("<value name=\"x\"/>");
    const XmlTree three = Parse("<value name=\"x\"/>");
    const Common::XmlTag* o = one.get();
    Common::XmlTag* n = two.get();
    Common::XmlTag* d = three.get();
    struct Case {
        MergeItem item;
        const Common::XmlTag* kept;
    };
    const Case kCases[] = {
        {{nullptr, n, nullptr, false}, n},  // added in memory
        {{nullptr, n, d, false}, n},        // added on both sides: memory wins
        {{nullptr, nullptr, d, false}, d},  // added by someone else
        {{o, nullptr, nullptr, false}, nullptr},
        {{o, nullptr, d, false}, nullptr},  // deleted in memory wins over a change on disk
        {{o, n, nullptr, false}, nullptr},  // deleted on disk wins over a change in memory
        {{o, n, d, false}, n},              // the in-memory version, changed or not
        {{o, n, d, true}, n},
    };
    for (const Case& c : kCases) EXPECT_EQ(PickMergedItem(c.item), c.kept);

    test_support::AssertCapture capture;
    EXPECT_EQ(PickMergedItem(MergeItem{}), nullptr);
    EXPECT_EQ(capture.Reports(),
              std::vector<std::string>{test_support::AssertReport(
                  "item.OriginalData != 0 || item.NewData != 0 || item.OnDiskData != 0",
                  "core/common/registry/registry_merge", 52)});
}

TEST(RegistryMergeTest, DocumentsMergeByTheRules) {
    const std::string loaded =
        Doc(Value("Changed", "0") + Value("Untouched", "0") + Value("GoneHere", "0") +
            Value("GoneThere", "0") + "<key name=\"K\">" + Value("a", "0") + "</key>");
    const std::string memory =
        Doc(Value("Changed", "memory") + Value("Untouched", "0") + Value("GoneThere", "memory") +
            Value("New", "memory") + "<key name=\"K\">" + Value("a", "0") + Value("b", "m") +
            "</key><key name=\"Both\">" + Value("v", "memory") + Value("m", "1") + "</key>");
    const std::string disk =
        Doc(Value("Changed", "disk") + Value("Untouched", "disk") + Value("GoneHere", "disk") +
            Value("Theirs", "disk") + "<key name=\"K\">" + Value("a", "0") + Value("c", "d") +
            "</key><key name=\"Both\">" + Value("v", "disk") + Value("d", "1") + "</key>");
    EXPECT_EQ(Merge(loaded, memory, disk),
              Doc(Value("Changed", "memory") + Value("New", "memory") + Value("Theirs", "disk") +
                  Value("Untouched", "0") + "<key name=\"Both\">" + Value("d", "1") +
                  Value("m", "1") + Value("v", "memory") + "</key><key name=\"K\">" +
                  Value("a", "0") + Value("b", "m") + Value("c", "d") + "</key>"));
    // A file removed from disk since it was loaded keeps only what memory added to it.
    EXPECT_EQ(Merge(loaded, memory, ""), Doc(Value("New", "memory") + "<key name=\"Both\">" +
                                             Value("m", "1") + Value("v", "memory") + "</key>"));
    // A file that was missing when it was loaded.
    EXPECT_EQ(Merge("", Doc(Value("v", "m")), Doc(Value("w", "d"))),
              Doc(Value("v", "m") + Value("w", "d")));
}

TEST(RegistryMergeTest, OnlyNamedKeysAndValuesWithTheirTypeAndFirstTextAreWritten) {
    const std::string memory =
        "<registry name=\"Other\" extra=\"1\"><value name=\"b\" type=\"Tdword\" x=\"y\">\"2\"<i/>"
        "tail</value><value name=\"B\">\"upper\"</value><value type=\"TString\">\"nameless\""
        "</value><key name=\"k\" flag=\"1\"><value name=\"v\" type=\"TString\"/></key><other "
        "name=\"o\"/><value name=\"a\" type=\"TString\">\"first\"</value><value name=\"a\" "
        "type=\"TString\">\"second\"</value><key name=\"\"/></registry>";
    // "B" is the same name as "b": the later one is kept, as of the two "a".
    EXPECT_EQ(Merge("", memory, ""),
              "<registry name=\"G\"><value name=\"B\" type=\"\">\"upper\"</value><value "
              "name=\"a\" type=\"TString\">\"second\"</value><key name=\"\"/><key "
              "name=\"k\"><value name=\"v\" type=\"TString\"/></key></registry>");
}

// Names that differ in case only are one entry, as for look-ups; the in-memory spelling wins
// and the file stays sorted by the names as written.
TEST(RegistryMergeTest, NamesDifferingInCaseOnlyAreOneEntry) {
    struct Case {
        const char* rule;
        std::string loaded, memory, disk, merged;
    };
    const std::string kNothing = "<registry name=\"G\"/>";
    const Case kCases[] = {
        {"added on both sides", "", Doc(Value("port", "m")), Doc(Value("PORT", "d")),
         Doc(Value("port", "m"))},
        {"added by the other", Doc(""), Doc(Value("b", "m")), Doc(Value("A", "d")),
         Doc(Value("A", "d") + Value("b", "m"))},
        {"changed on both sides", Doc(Value("Host", "0")), Doc(Value("HOST", "m")),
         Doc(Value("host", "d")), Doc(Value("HOST", "m"))},
        {"deleted in memory", Doc(Value("x", "0")), Doc(""), Doc(Value("X", "d")), kNothing},
        {"deleted on disk", Doc(Value("x", "0")), Doc(Value("X", "m")), Doc(""), kNothing},
        {"a key added on both sides", "",
         Doc("<key name=\"Proxy\">" + Value("a", "m") + "</key>" + Value("Zeta", "m")),
         Doc("<key name=\"PROXY\">" + Value("A", "d") + Value("b", "d") + "</key>" +
             Value("zeta", "d") + Value("alpha", "d")),
         Doc(Value("Zeta", "m") + Value("alpha", "d") + "<key name=\"Proxy\">" + Value("a", "m") +
             Value("b", "d") + "</key>")},
        {"non-ASCII names", "", Doc(Value("\xC3\xA9t\xC3\xA9", "m")),
         Doc(Value("\xC3\x89T\xC3\x89", "d") + Value("stra\xC3\x9F"
                                                     "e",
                                                     "d")),
         Doc(Value("stra\xC3\x9F"
                   "e",
                   "d") +
             Value("\xC3\xA9t\xC3\xA9", "m"))},
    };
    for (const Case& c : kCases) EXPECT_EQ(Merge(c.loaded, c.memory, c.disk), c.merged) << c.rule;
}

// A document with nothing to merge with is made in place what the merge of it alone gives.
std::string Canonical(const std::string& current) {
    XmlTree tree = Parse(current);
    Common::Registry::CanonicalizeRegistryTree(*tree, u"G");
    std::string text = test_support::SaveXmlText(tree.get(), Common::XML_SAVE_NO_DECLARATION);
    return text.substr(0, text.size() - 2);
}

// A random document of keys and values named from a few names in either case, with what the
// registry does not write (other elements and attributes, texts, children of values).
std::string RandomLevel(std::mt19937& random, int depth) {
    static const char* const kNames[] = {"a", "A", "b", "B", "port", "PORT", "Zeta", "\xC3\xA9"};
    std::string body;
    const int count = static_cast<int>(random() % 7);
    for (int i = 0; i < count; ++i) {
        const std::string name = kNames[random() % 8];
        switch (random() % 6) {
            case 0:
            case 1:
                body += "<value name=\"" + name + "\" type=\"TString\" x=\"1\">\"" +
                        std::to_string(i) + "\"" + (random() % 3 == 0 ? "<i/>tail" : "") +
                        "</value>";
                break;
            case 2:
                body += "<value name=\"" + name + "\">" + std::to_string(i) + "</value>";
                break;
            case 3:
            case 4:
                body += "<key name=\"" + name + "\" y=\"2\">" +
                        (depth < 3 ? RandomLevel(random, depth + 1) : std::string()) + "</key>";
                break;
            default:
                body += random() % 2 ? "<other name=\"" + name + "\"/>" : "text<value/>";
        }
    }
    return body;
}

TEST(RegistryMergeTest, ADocumentAloneIsMadeInPlaceWhatItsMergeWrites) {
    std::vector<std::string> documents = {
        "<registry name=\"G\"/>",
        "<other name=\"x\" z=\"1\">lead<key name=\"k\">t</key></other>",
        Doc(Value("b", "1") + "<key name=\"K\"/>" + Value("a", "2") + Value("B", "3")),
    };
    std::mt19937 random(20240521);
    for (int i = 0; i < 300; ++i) documents.push_back(Doc(RandomLevel(random, 0)));
    for (const std::string& document : documents)
        EXPECT_EQ(Canonical(document), Merge("", document, "")) << document;
}

}  // namespace

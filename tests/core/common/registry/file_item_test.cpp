// Top-level keys as registry files: loading, the empty key of a missing or damaged file, and
// files that cannot be read.
#include "core/common/registry/file_item.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/core/common/registry/registry_test_dir.h"
#include "tests/core/common/registry/registry_test_tree.h"
#include "tests/support/assert_capture.h"
#include "tests/support/lock_probe.h"
#include "tests/support/xml_trees.h"

namespace {

using Common::Registry::FileItem;
using Common::Registry::Item;
using Common::Registry::MakeFileAccessor;
using registry_test::N;
using test_support::DescribeTree;

// Loads keys from registry files in a temporary directory and keeps the latest one alive for the
// test.
class FileItemTest : public ::testing::Test {
protected:
    // The file name is the key name with ".config" added. The item takes over the accessor,
    // through which it later reaches its file again.
    Common::Error Load(const std::u16string& key, std::unique_ptr<Item>& item) {
        return FileItem::Load(
            key, MakeFileAccessor(test_support::OpenRealDir(dir_.path()), key + u".config"), item);
    }
    // The reference points into item_, so the next call makes it invalid unless the item has been
    // moved elsewhere first.
    FileItem& Loaded(const std::u16string& key) {
        const Common::Error error = Load(key, item_);
        EXPECT_FALSE(error.Failed());
        return static_cast<FileItem&>(*item_);
    }
    // The names stay in the order of the document, since that order is part of what the tests
    // check.
    std::vector<std::string> Names(Item& item) {
        std::vector<std::string> names;
        for (auto it = item.CreateIterator(); it->IsValid(); it->Next())
            names.push_back(N(it->GetName()));
        return names;
    }

    registry_test::RegistryTestDir dir_;
    // Declared after the directory and so destroyed before it: releasing a changed key saves it,
    // and the directory must still exist then.
    std::unique_ptr<Item> item_;
};

TEST_F(FileItemTest, LoadsTheEntriesOfItsFile) {
    // The text starts with a UTF-8 byte order mark and has line breaks and tabs between its
    // elements; none of them may show up as entries.
    const std::string path = dir_.WriteFile(
        "Global.config",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<registry name=\"Global\">\r\n"
        "\t<value name=\"a\" type=\"TString\">\"x\"</value>\r\n\t<key name=\"k\" />\r\n"
        "</registry>\r\n");
    FileItem& item = Loaded(u"Global");
    EXPECT_EQ(item.GetName(), u"Global");
    EXPECT_EQ(Names(item), (std::vector<std::string>{"a", "k"}));
    EXPECT_EQ(item.GetProps()->GetAttribute(u"name"), u"Global");
    EXPECT_FALSE(item.GetDocuments().IsModified());
    // As long as nothing has changed, the original and the current document are one object and no
    // copy is made.
    EXPECT_EQ(item.GetDocuments().Original(), &item.GetDocuments().Current());
    EXPECT_FALSE(item.IsRemoved());
    // No lock stays between the load and a save.
    EXPECT_EQ(test_support::ProbeRecordLock(path, F_WRLCK, 0, 0), 0);

    std::unique_ptr<Item> created;
    ASSERT_FALSE(item.CreateSubitem(Common::Registry::VALUE, u"b", created).Failed());
    EXPECT_TRUE(item.GetDocuments().IsModified());
    // A new entry goes to the end, behind the keys and values that were loaded.
    EXPECT_EQ(Names(item), (std::vector<std::string>{"a", "k", "b"}));
    // The file stays open, unlocked, so that the save can read the loaded document again.
    EXPECT_EQ(item.GetDocuments().Original(), nullptr);
    EXPECT_EQ(test_support::ProbeRecordLock(path, F_WRLCK, 0, 0), 0);
    item.MarkRemoved();
    EXPECT_TRUE(item.IsRemoved());

    // Without such a file the documents keep a copy as loaded from the first change on.
    Common::Registry::FileDocuments documents(Common::MakeRegistryElement(u"Copied"), u"Copied");
    EXPECT_EQ(documents.Original(), &documents.Current());
    // Has to come before the change, because the copy is taken at this point; taken later, it
    // would already contain "added" and a save could not tell what was new.
    documents.MarkModified();
    Common::AppendKeyElement(documents.Current(), u"added");
    ASSERT_NE(documents.Original(), nullptr);
    EXPECT_EQ(documents.Original()->Children.size(), 0u);
    EXPECT_EQ(documents.Current().Children.size(), 1u);
}

TEST_F(FileItemTest, MissingOrDamagedFilesAreEmptyKeysToBeWritten) {
    dir_.WriteFile("Damaged.config", "<registry name=\"Damaged\"><value name=\"a\">");
    dir_.WriteFile("Empty.config", "");
    // The string has zero bytes in it, so its length is given: four letters and three more bytes
    // make 7.
    dir_.WriteFile("Binary.config", std::string("BXML\x01\x00\x00", 7));
    // Held until the end: releasing a changed key saves it.
    std::vector<std::unique_ptr<Item>> items;
    for (const char16_t* key : {u"Missing", u"Damaged", u"Empty", u"Binary"}) {
        FileItem& item = Loaded(key);
        EXPECT_TRUE(item.GetDocuments().IsModified()) << N(key);
        // There is no usable loaded document, so there is no original to compare with either.
        EXPECT_EQ(item.GetDocuments().Original(), nullptr);
        // What remains is a bare root with the key's name. The value "a" from the damaged file is
        // not kept, although its start tag could be read.
        EXPECT_EQ(DescribeTree(&item.GetDocuments().Current()),
                  "registry{name=\"" + N(key) + "\"}[\"\"]");
        // Moved out so that the next Loaded call does not release this key and thereby write its
        // file; the reference stays valid, as the item itself does not move.
        items.push_back(std::move(item_));
    }
    // Loading writes nothing.
    EXPECT_NE(access(dir_.Join("Missing.config").c_str(), F_OK), 0);
    EXPECT_EQ(test_support::ReadFileOrDie(dir_.Join("Damaged.config")),
              "<registry name=\"Damaged\"><value name=\"a\">");
}

TEST_F(FileItemTest, FilesThatCannotBeReadAreErrors) {
    ASSERT_EQ(mkdir(dir_.Join("Folder.config").c_str(), 0755), 0);           // read: EISDIR
    ASSERT_EQ(symlink("Loop.config", dir_.Join("Loop.config").c_str()), 0);  // open: ELOOP
    for (const char16_t* key : {u"Folder", u"Loop"}) {
        std::unique_ptr<Item> item;
        const Common::Error error = Load(key, item);
        EXPECT_TRUE(error.Failed()) << N(key);
        // A missing file loads as an empty key that gets written. Treating an unreadable file the
        // same way would put an empty key in place of data that is still there.
        EXPECT_NE(error.GetCode(), kFileErrorNotFound);
        EXPECT_EQ(item, nullptr);
    }
}

TEST_F(FileItemTest, RootNamedOtherwiseIsReportedAndRead) {
    // The root's name differs from the key's only in case, and that is enough for a report: this
    // check is exact, although entry names are otherwise matched upper-cased.
    dir_.WriteFile("Global.config", "<registry name=\"global\"><value name=\"v\"/></registry>");
    test_support::AssertCapture capture;
    FileItem& item = Loaded(u"Global");
    // The expected report holds the checked expression and its source line, so both have to follow
    // changes in the loading code.
    EXPECT_EQ(capture.Reports(), std::vector<std::string>{test_support::AssertReport(
                                     "CurrentXmlData->getString(ATTR_NAME, String()) == name",
                                     "core/common/registry/file_item", 27)});
    EXPECT_EQ(Names(item), std::vector<std::string>{"v"});
    // The mismatch is reported but does not mark the key as changed, so it causes no rewrite of
    // the file by itself.
    EXPECT_FALSE(item.GetDocuments().IsModified());
}

}  // namespace

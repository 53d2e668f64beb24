// FileItem: one top-level key, which is one registry file. It loads the file when it is made and
// keeps its documents in memory; every element of the file is reached through its root TagItem.
// When it goes, a changed file that was not removed is saved (file_save.h).
#pragma once

#include <memory>
#include <string>

#include "core/common/registry/file_accessor.h"
#include "core/common/registry/file_documents.h"
#include "core/common/registry/file_save.h"
#include "core/common/registry/save_status.h"
#include "core/common/registry/tag_item.h"

namespace Common::Registry {

class FileItem : public Item {
public:
    // Loads the key `name` through `accessor`. A missing file, or one that does not parse, is an
    // empty key that counts as modified (its save writes it anew). A file that exists but cannot
    // be opened, locked or read is an error and gives no item: a save would replace what could
    // not be read. A failed save is reported to `saves` (when there is one).
    static Error Load(const std::u16string& name, std::unique_ptr<FileAccessor> accessor,
                      std::unique_ptr<Item>& out,
                      std::shared_ptr<RegistrySaveStatus> saves = nullptr);
    // Saves the file when it changed and was not removed. Nothing escapes: whatever goes wrong
    // leaves the file on disk whole.
    ~FileItem() override;

    std::unique_ptr<ItemIterator> CreateIterator() override { return root_.CreateIterator(); }
    std::unique_ptr<ItemProps> GetProps() override { return root_.GetProps(); }
    void MarkRemoved() override { removed_ = true; }
    Error CreateSubitem(Sort sort, const std::u16string& name,
                        std::unique_ptr<Item>& out) override {
        return root_.CreateSubitem(sort, name, out);
    }
    std::unique_ptr<ItemIterator> FindSubitem(Sort sort, const std::u16string& name) override {
        return root_.FindSubitem(sort, name);
    }

    const std::u16string& GetName() const { return name_; }
    FileDocuments& GetDocuments() { return documents_; }
    bool IsRemoved() const { return removed_; }

private:
    FileItem(const std::u16string& name, std::unique_ptr<FileAccessor> accessor, XmlDocument loaded,
             std::unique_ptr<LoadedFile> loaded_file, std::shared_ptr<RegistrySaveStatus> saves);

    std::u16string name_;
    std::unique_ptr<FileAccessor> accessor_;
    // Only with a loaded document, which the save reads again from it when it needs it.
    std::unique_ptr<LoadedFile> loaded_file_;
    FileDocuments documents_;
    TagItem root_;
    bool removed_ = false;
    std::shared_ptr<RegistrySaveStatus> saves_;
};

}  // namespace Common::Registry

// CommonDirItem: a mounted directory whose registry files are its top-level keys. Only regular
// files named prefix + key + suffix are keys: directories, links and leftover temporary files of
// a save are no keys, so that no save can ever replace them.
#pragma once

#include <memory>
#include <string>

#include "core/common/registry/item.h"
#include "core/common/registry/save_status.h"

class rio_dir;

namespace Common::Registry {

class FileAccessor;

class CommonDirItem : public Item {
public:
    // The saves of its keys report to `saves` (when there is one).
    CommonDirItem(std::unique_ptr<rio_dir> dir, std::u16string prefix, std::u16string suffix,
                  std::shared_ptr<RegistrySaveStatus> saves = nullptr);

    std::unique_ptr<ItemIterator> CreateIterator() override;
    std::unique_ptr<ItemProps> GetProps() override { return nullptr; }
    void MarkRemoved() override {}
    // A directory holds only keys. The key is loaded at once and reaches the disk when it is
    // saved; a name that would not stay one file name in the directory ("/", "\0", "." or "..")
    // is refused with 0xBE0080.
    Error CreateSubitem(Sort sort, const std::u16string& name, std::unique_ptr<Item>& out) override;
    std::unique_ptr<ItemIterator> FindSubitem(Sort sort, const std::u16string& name) override;

private:
    class Iterator;

    // An accessor for the file of the key `name`, over a directory object of its own.
    Error MakeKeyAccessor(const std::u16string& name, std::unique_ptr<FileAccessor>& out);
    // A new item for the key `name`.
    Error OpenKey(const std::u16string& name, std::unique_ptr<Item>& out);

    std::unique_ptr<rio_dir> dir_;
    const std::u16string prefix_;
    const std::u16string suffix_;
    const std::shared_ptr<RegistrySaveStatus> saves_;
};

}  // namespace Common::Registry

/*
 * Presents one directory as a registry item whose keys are files, translating between key names
 * and file names by adding or stripping a fixed prefix and suffix. Listing goes through the
 * iterator, which filters the directory's entries; opening and deleting both go through a file
 * accessor made for the one key. The iterator calls back into the item that created it, so the
 * item must outlive it.
 */
#include "core/common/registry/common_dir_item.h"

#include "core/common/registry/file_accessor.h"
#include "core/common/registry/file_item.h"
#include "core/common/registry/item_scan.h"
#include "core/common/registry/registry_errors.h"
#include "core/common/safe_assert.h"
#include "core/include/file/dir.h"

namespace Common::Registry {

namespace {

constexpr char kSource[] = "core/common/registry/common_dir_item";

bool IsKeyName(const std::u16string& name) {
    // The explicit length 2 makes the search include the "\0", which would otherwise end the set
    // after "/".
    return name != u"." && name != u".." &&
           name.find_first_of(u"/\0", 0, 2) == std::u16string::npos;
}

}  // namespace

// Walks the directory's listing and stops only on the files that are keys.
class CommonDirItem::Iterator : public ItemIterator {
public:
    Iterator(CommonDirItem* item, std::unique_ptr<i_dir::iterator> entries)
        : item_(item), entries_(std::move(entries)) {
        // Moves to the first key at once, so that a new iterator is either on a key or already
        // invalid.
        SkipNonKeys();
    }

    void Next() override {
        if (!IsValid()) return;
        entries_->Next();
        SkipNonKeys();
    }
    // A missing listing and a failed one both count as the end; the other methods rely on this
    // check before they touch the entry or the key name.
    bool IsValid() override { return entries_ != nullptr && !entries_->error.Failed(); }
    std::u16string GetName() override { return IsValid() ? key_ : std::u16string(); }
    bool IsValue() override { return false; }
    Error Open(std::unique_ptr<Item>& out) override {
        if (!IsValid())
            return MakeRegistryError(kRegistryErrorDeletedEntry,
                                     COMMON_ERROR_SITE(kSource, "Open", 45));
        return item_->OpenKey(key_, out);
    }
    // The file is removed under its exclusive lock, so that no save in progress puts it back.
    Error Delete() override {
        if (!IsValid()) return Error();
        // The iterator stays on the removed entry; the caller still has to call Next.
        std::unique_ptr<FileAccessor> accessor;
        Error error = item_->MakeKeyAccessor(key_, accessor);
        return error.Failed() ? error : accessor->Remove();
    }

private:
    // The key name of the current entry when it is a key.
    bool ReadKey() {
        if (entries_->GetKind() != kEntryFile) return false;
        const std::u16string file = entries_->GetName();
        const std::u16string& prefix = item_->prefix_;
        const std::u16string& suffix = item_->suffix_;
        // The length test keeps prefix and suffix from sharing characters: with "ab" and "bc" the
        // file "abc" has 3 units, fewer than 4, and is no key. It also keeps the subtraction below
        // from wrapping.
        if (file.size() < prefix.size() + suffix.size() ||
            file.compare(0, prefix.size(), prefix) != 0 ||
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
            return false;
        // With prefix "app-" and suffix ".reg", "app-main.reg" has 12 units, so the 4 units from
        // position 4 give "main".
        key_ = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
        return true;
    }
    void SkipNonKeys() {
        while (IsValid() && !ReadKey()) entries_->Next();
    }

    CommonDirItem* const item_;
    std::unique_ptr<i_dir::iterator> entries_;
    std::u16string key_;
};

CommonDirItem::CommonDirItem(std::unique_ptr<rio_dir> dir, std::u16string prefix,
                             std::u16string suffix, std::shared_ptr<RegistrySaveStatus> saves)
    : dir_(std::move(dir)),
      prefix_(std::move(prefix)),
      suffix_(std::move(suffix)),
      saves_(std::move(saves)) {
    // Construction goes on without a directory: CreateIterator then gives null and opening a key
    // fails with kFileErrorOpen.
    if (dir_ == nullptr) SafeAssert("Dir.get()", kSource, 84);
}

std::unique_ptr<ItemIterator> CommonDirItem::CreateIterator() {
    if (dir_ == nullptr) return nullptr;
    return std::make_unique<Iterator>(this, std::unique_ptr<i_dir::iterator>(dir_->GetIterator()));
}

Error CommonDirItem::CreateSubitem(Sort sort, const std::u16string& name,
                                   std::unique_ptr<Item>& out) {
    if (sort != KEY) {
        // A value is an expected request that is simply not supported; a sort that is neither also
        // raises the assertion before getting the same error.
        if (sort != VALUE) SafeAssert("sort == KEY || sort == VALUE", kSource, 96);
        return MakeRegistryError(kRegistryErrorNotSupported,
                                 COMMON_ERROR_SITE(kSource, "CreateSubitem", 97));
    }
    if (!IsKeyName(name))
        return MakeRegistryError(kRegistryErrorInvalidPath,
                                 COMMON_ERROR_SITE(kSource, "CreateSubitem", 101));
    return OpenKey(name, out);
}

std::unique_ptr<ItemIterator> CommonDirItem::FindSubitem(Sort sort, const std::u16string& name) {
    return ScanForSubitem(*this, sort, name);
}

// The accessor owns its directory object and takes pending errors from it, so it gets a separate
// one opened on "."; sharing the item's object would mix their errors. The file name built here is
// the inverse of what ReadKey strips.
Error CommonDirItem::MakeKeyAccessor(const std::u16string& name,
                                     std::unique_ptr<FileAccessor>& out) {
    std::unique_ptr<rio_dir> own_dir(dir_ == nullptr ? nullptr : dir_->OpenDir(u"."));
    if (own_dir == nullptr)
        return MakeFileError(kFileErrorOpen, COMMON_ERROR_SITE(kSource, "OpenKey", 108));
    out = MakeFileAccessor(std::move(own_dir), prefix_ + name + suffix_);
    return Error();
}

// Does not check the name itself: CreateSubitem has done so, and the iterator passes names taken
// from the listing.
Error CommonDirItem::OpenKey(const std::u16string& name, std::unique_ptr<Item>& out) {
    std::unique_ptr<FileAccessor> accessor;
    Error error = MakeKeyAccessor(name, accessor);
    return error.Failed() ? error : FileItem::Load(name, std::move(accessor), out, saves_);
}

}  // namespace Common::Registry

/*
 * Implements the public key interface on top of shared nodes. A key object holds one node; its
 * methods turn the caller's text into a path, find or create the entry through the node functions,
 * and wrap the resulting node in a new key or value object. Lookups go through Find and FindNode,
 * which attach the calling method's error site, while creation goes through TryHoldChild.
 * Enumeration filters one mixed listing of keys and values down to a single sort. Removal is
 * detected in the node layer, so the methods here mostly pass its errors on.
 */
#include "core/common/registry/reg_key_impl.h"

#include "core/common/registry/locked_props.h"
#include "core/common/registry/node_iterator.h"
#include "core/common/registry/registry_errors.h"
#include "core/common/safe_assert.h"
#include "core/common/unix/scoped_lock.h"

namespace Common::Registry {

namespace {

constexpr char kSource[] = "core/common/registry/reg_key_impl";

// A null name is a programming error; it stands for the empty name.
std::u16string NameText(const char16_t* name) {
    if (name != nullptr) return name;
    SafeAssert("name", kSource, 17);
    return std::u16string();
}

// Walks one sort of entries: a key iterator skips values, a value iterator skips keys.
template <typename Base, Sort kSort>
class SortIterator : public Base {
public:
    // Skipping at once places a new iterator on the first entry of its sort, or past the end. Next
    // restores the same state, so between calls the iterator does not rest on an entry of the
    // other sort. In a listing k1, v1, k2 a key iterator starts on k1, and Next passes v1 and
    // stops on k2.
    explicit SortIterator(std::unique_ptr<NodeIterator> entries) : entries_(std::move(entries)) {
        SkipOtherSort();
    }

    void Next() override {
        entries_->Next();
        SkipOtherSort();
    }
    bool IsValid() override { return entries_->IsValid(); }

protected:
    // The reason for a failure is dropped: a removed key, a position past the end and an entry
    // that cannot be opened all give null.
    std::shared_ptr<Node> OpenNode() {
        std::shared_ptr<Node> node;
        return GetNode(*entries_, node).Failed() ? nullptr : node;
    }

private:
    // Ends as well when the key is removed during the walk, because the node iterator then reports
    // itself invalid.
    void SkipOtherSort() {
        while (entries_->IsValid() && entries_->IsValue() != (kSort == VALUE)) entries_->Next();
    }

    std::unique_ptr<NodeIterator> entries_;
};

class KeyIteratorImpl : public SortIterator<RegKey::KeyIterator, KEY> {
public:
    using SortIterator::SortIterator;
    std::unique_ptr<RegKey> Open() override {
        std::shared_ptr<Node> node = OpenNode();
        // The null test comes before MakeRegKey, which treats a null node as a programming error,
        // whereas an entry that fails to open is an ordinary outcome here.
        return node == nullptr ? nullptr : MakeRegKey(std::move(node));
    }
    std::unique_ptr<RegKey> OpenCurrent() override { return Open(); }
};

class ValueIteratorImpl : public SortIterator<RegKey::ValueIterator, VALUE> {
public:
    using SortIterator::SortIterator;
    std::unique_ptr<RegValue> Open() override {
        std::shared_ptr<Node> node = OpenNode();
        return node == nullptr ? nullptr : MakeRegValue(std::move(node));
    }
    std::unique_ptr<RegValue> OpenCurrent() override { return Open(); }
};

class RegKeyImpl : public RegKey {
public:
    // The strong reference keeps this node and, through the parent links, the whole chain up to
    // the root alive as long as the key object exists.
    explicit RegKeyImpl(std::shared_ptr<Node> node) : node_(std::move(node)) {}

    // Needs no lock and no item: the node's name is const, so it can be read after the entry has
    // been removed.
    Error GetName(std::u16string& name) override {
        name = node_->GetName();
        return Error();
    }

    std::unique_ptr<ValueIterator> EnumValues() override {
        // A null listing is passed on as null. An empty listing instead gives an iterator that is
        // invalid from the start.
        std::unique_ptr<NodeIterator> entries = OpenNodeIterator(node_);
        if (entries == nullptr) return nullptr;
        return std::make_unique<ValueIteratorImpl>(std::move(entries));
    }

    std::unique_ptr<KeyIterator> EnumKeys() override {
        std::unique_ptr<NodeIterator> entries = OpenNodeIterator(node_);
        if (entries == nullptr) return nullptr;
        return std::make_unique<KeyIteratorImpl>(std::move(entries));
    }

    Error CreateValue(const char16_t* name, std::unique_ptr<RegValue>& value) override {
        const std::u16string text = NameText(name);
        // Checked before anything is created. TryHoldChild takes the text as one name and does not
        // split it, whereas FindEntry refuses a value path with text after a backslash.
        if (text.find(u'\\') != std::u16string::npos)
            return MakeRegistryError(kRegistryErrorInvalidPath, RegistryErrorName::Value, text,
                                     COMMON_ERROR_SITE(kSource, "CreateValue", 95));
        std::shared_ptr<Node> child;
        bool existed = false;
        Error error = TryHoldChild(node_, VALUE, text, child, existed);
        if (error.Failed()) return error;
        {
            const std::unique_ptr<LockedProps> props = OpenLockedProps(child);
            if (props == nullptr)
                return MakeRegistryError(kRegistryErrorReadValue,
                                         COMMON_ERROR_SITE(kSource, "CreateValue", 104));
            // Only a value created by this call gets the initial content; one that existed keeps
            // its type and data. The enclosing block releases the properties before the node is
            // handed to the value object.
            if (!existed) InitializeNewValue(props->GetProps());
        }
        value = MakeRegValue(std::move(child));
        return Error();
    }

    Error OpenValue(const char16_t* name, std::unique_ptr<RegValue>& value) override {
        std::unique_ptr<NodeIterator> entry;
        std::shared_ptr<Node> child;
        // FindNode fills in both the entry and its node; opening needs just the node, and the
        // entry is dropped on return.
        Error error = FindNode(VALUE, NameText(name), COMMON_ERROR_SITE(kSource, "OpenValue", 115),
                               entry, child);
        if (error.Failed()) return error;
        value = MakeRegValue(std::move(child));
        return Error();
    }

    Error DeleteValue(const char16_t* name) override {
        // The key's lock first, then the value's, as every other operation takes them.
        const ScopedLock<Mutex> key_lock(node_->GetLock());
        const std::u16string text = NameText(name);
        std::unique_ptr<NodeIterator> entry;
        std::shared_ptr<Node> child;
        Error error =
            FindNode(VALUE, text, COMMON_ERROR_SITE(kSource, "DeleteValue", 128), entry, child);
        if (error.Failed()) return error;
        // The value's lock is held while the key deletes it.
        const std::unique_ptr<LockedProps> props = OpenLockedProps(child);
        if (props == nullptr)
            return MakeRegistryError(kRegistryErrorReadValue, RegistryErrorName::Value, text,
                                     COMMON_ERROR_SITE(kSource, "DeleteValue", 136));
        // The open value's node is found again inside Delete, which removes its item once the
        // entry is gone.
        return Delete(*entry);
    }

    Error CreateSubkey(const char16_t* path, std::unique_ptr<RegKey>& key) override {
        std::shared_ptr<Node> node = node_;
        std::u16string rest = NameText(path);
        // For "a\b" the first pass holds a below this key and the second holds b below a. The do
        // loop runs at least once, so an empty path still reaches TryHoldChild, with an empty
        // name. A trailing backslash leaves an empty tail and adds no pass.
        do {
            auto [head, tail] = SplitPath(rest);
            std::shared_ptr<Node> child;
            bool existed = false;
            Error error = TryHoldChild(node, KEY, head, child, existed);
            if (error.Failed()) return error;
            // Letting go of the previous node is harmless, because the child owns a reference to
            // it as its parent.
            node = std::move(child);
            rest = std::move(tail);
        } while (!rest.empty());
        key = MakeRegKey(std::move(node));
        return Error();
    }

    Error OpenSubkey(const char16_t* path, std::unique_ptr<RegKey>& key) override {
        std::unique_ptr<NodeIterator> entry;
        std::shared_ptr<Node> child;
        Error error = FindNode(KEY, NameText(path), COMMON_ERROR_SITE(kSource, "OpenSubkey", 160),
                               entry, child);
        if (error.Failed()) return error;
        key = MakeRegKey(std::move(child));
        return Error();
    }

    Error DeleteSubkey(const char16_t* path) override {
        std::unique_ptr<NodeIterator> entry;
        // Uses Find rather than FindNode: the key to be deleted need not be opened, and Delete
        // looks for a node that is already open by itself.
        Error error =
            Find(KEY, NameText(path), COMMON_ERROR_SITE(kSource, "DeleteSubkey", 172), entry);
        return error.Failed() ? error : Delete(*entry);
    }

    // DeleteSubkey already covers the entries below the key, so both names share one path.
    Error DeleteSubkeyTree(const char16_t* path) override { return DeleteSubkey(path); }

private:
    // The entry of that sort at `path`, or the error of a missing one, which names the path as
    // the caller passed it.
    Error Find(Sort sort, const std::u16string& path, const ErrorSite& missing,
               std::unique_ptr<NodeIterator>& entry) {
        entry = FindEntry(node_, sort, path);
        if (entry != nullptr) return Error();
        // The site comes from the public method, so the error points there and not at this helper.
        // Because FindEntry returns null for various reasons, a key on the way that could not be
        // opened is also reported as missing.
        return sort == VALUE ? MakeRegistryError(kRegistryErrorValueNotFound,
                                                 RegistryErrorName::Value, path, missing)
                             : MakeRegistryError(kRegistryErrorSubkeyNotFound,
                                                 RegistryErrorName::Key, path, missing);
    }
    // The same, and the entry's node.
    Error FindNode(Sort sort, const std::u16string& path, const ErrorSite& missing,
                   std::unique_ptr<NodeIterator>& entry, std::shared_ptr<Node>& child) {
        // Two kinds of error can come out: the not-found error from Find, and GetNode's own when
        // the entry exists but cannot be opened or its open node has been removed.
        Error error = Find(sort, path, missing, entry);
        return error.Failed() ? error : GetNode(*entry, child);
    }

    const std::shared_ptr<Node> node_;
};

}  // namespace

// Callers check for failure before they get here, so a null node trips the assertion; the null
// result then spares the key's methods a node they would dereference without a test.
std::unique_ptr<RegKey> MakeRegKey(std::shared_ptr<Node> node) {
    if (node == nullptr) {
        SafeAssert("NodePtr", kSource, 186);
        return nullptr;
    }
    return std::make_unique<RegKeyImpl>(std::move(node));
}

}  // namespace Common::Registry

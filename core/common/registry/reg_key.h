// Common::RegKey and Common::RegValue: the registry's keys and values as the rest of the system
// holds them. A key is opened from a predefined root (registry_root.h) or from another key; it
// creates, opens, deletes and lists its subkeys and values. A value reads and writes its typed
// content. Every failure is a returned Common::Error; nothing throws for a registry condition.
//
// Names are zero-terminated UTF-16 texts, matched without regard to case (upper-cased with the
// root locale's rules) and stored as written. A key path is a sequence of names separated by
// backslashes; a value name is one name.
//
// Changes are made in memory and reach the disk when the last object that keeps a top-level
// key (or anything below it) alive is released. An object whose entry is deleted stays alive as
// a removed one: its operations find nothing or fail. Objects of one tree are used by one thread.
#pragma once

#include <memory>
#include <string>

#include "core/common/error.h"
#include "core/common/noncopyable.h"
#include "core/common/registry/registry_value.h"

namespace Common {

class RegValue : private NonCopyable {
public:
    virtual ~RegValue() = default;
    // The content; fails with 0xBE0062 for a removed value and with the errors of Deserialize
    // for data that does not read, leaving `value` unchanged then.
    virtual Error GetValue(RegistryValue& value) = 0;
    // Replaces type and content (0xBE0062 for a removed value).
    virtual Error SetValue(const RegistryValue& value) = 0;
    // Never fails.
    virtual Error GetName(std::u16string& name) = 0;
};

class RegKey : private NonCopyable {
public:
    class Iterator;
    class KeyIterator;
    class ValueIterator;

    virtual ~RegKey() = default;
    // The key's name as its entry holds it. Never fails, also for a removed key.
    virtual Error GetName(std::u16string& name) = 0;
    // On the first value (or subkey); null when the key was removed or cannot be listed.
    virtual std::unique_ptr<ValueIterator> EnumValues() = 0;
    virtual std::unique_ptr<KeyIterator> EnumKeys() = 0;
    // Opens the value, creating it as an empty "TString" when absent. A name holding a
    // backslash could never be found again and is refused with 0xBE0080.
    virtual Error CreateValue(const char16_t* name, std::unique_ptr<RegValue>& value) = 0;
    // 0xBE0082 with the parameter "Value" when there is no such value.
    virtual Error OpenValue(const char16_t* name, std::unique_ptr<RegValue>& value) = 0;
    virtual Error DeleteValue(const char16_t* name) = 0;
    // Opens the key at `path`, creating every missing key on the way (those created before a
    // failure stay).
    virtual Error CreateSubkey(const char16_t* path, std::unique_ptr<RegKey>& key) = 0;
    // 0xBE0081 with the parameter "Key" (the path as passed) when there is no such key.
    virtual Error OpenSubkey(const char16_t* path, std::unique_ptr<RegKey>& key) = 0;
    // Deletes the key with everything below it.
    virtual Error DeleteSubkey(const char16_t* path) = 0;
    virtual Error DeleteSubkeyTree(const char16_t* path) = 0;
};

// The entries of a key in the order its storage lists them. Creating or deleting entries of the
// key moves the position of an open iterator, but never makes it unsafe to use.
class RegKey::Iterator : private NonCopyable {
public:
    virtual ~Iterator() = default;
    virtual void Next() = 0;
    // False past the last entry, and once the key has been removed.
    virtual bool IsValid() = 0;
};

class RegKey::KeyIterator : public Iterator {
public:
    // The current subkey, or null when it cannot be opened.
    virtual std::unique_ptr<RegKey> Open() = 0;
    virtual std::unique_ptr<RegKey> OpenCurrent() = 0;
};

class RegKey::ValueIterator : public Iterator {
public:
    // The current value, or null when it cannot be opened.
    virtual std::unique_ptr<RegValue> Open() = 0;
    virtual std::unique_ptr<RegValue> OpenCurrent() = 0;
};

}  // namespace Common

// A rio_dir whose operations without a default answer null (or nothing), for tests that need a
// directory object and override only the operations they exercise.
#pragma once

#include "core/include/file/dir.h"

namespace test_support {

// A test class that overrides one overload of a name hides the others when called through its own
// type; calls through a rio_dir pointer or reference still reach them all.
class StubRioDir : public rio_dir {
public:
    // No error is set along with the null, here or below; a test of a particular failure has to
    // set it in its own override.
    ri_file* OpenI(const char16_t*, bool) override { return nullptr; }
    ri_file* OpenI(iterator*, bool) override { return nullptr; }
    ri_file* OpenI(file_identifier*, bool) override { return nullptr; }
    rio_dir* OpenDir(const char16_t*) override { return nullptr; }
    rio_dir* OpenDir(iterator*) override { return nullptr; }
    rio_dir* OpenDir(file_identifier*) override { return nullptr; }
    rio_dir* OpenParentDir(const char16_t*&) override { return nullptr; }
    iterator* GetIterator() override { return nullptr; }
    iterator* GetIterator(const char16_t*) override { return nullptr; }
    iterator* GetIterator(file_identifier*) override { return nullptr; }
    iterator* GetSelfIterator() override { return nullptr; }
    // Equality is object identity: the same object gives 0, another object gives 2 even if it
    // stands for the same folder.
    int CompareDir(i_dir* other) override { return other == this ? 0 : 2; }
    // Never 0, not even when both arguments are the same identifier.
    int CompareIdentifiers(file_identifier*, file_identifier*) override { return 1; }
    rio_file* OpenO(const char16_t*, bool) override { return nullptr; }
    rio_file* OpenO(iterator*, bool) override { return nullptr; }
    rio_file* OpenO(file_identifier*, bool) override { return nullptr; }
    rio_file* OpenIO(const char16_t*, bool) override { return nullptr; }
    rio_file* OpenIO(iterator*, bool) override { return nullptr; }
    rio_file* OpenIO(file_identifier*, bool) override { return nullptr; }
    rio_file* Create(const char16_t*, bool, const AccessRights*) override { return nullptr; }
    // This and the three operations below change nothing and report nothing.
    void Remove(const char16_t*) override {}
    void Rename(const char16_t*, const char16_t*) override {}
    void CreateDir(const char16_t*, const AccessRights*) override {}
    void RemoveDir(const char16_t*) override {}
};

}  // namespace test_support

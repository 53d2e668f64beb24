#include "core/common/registry/file_save.h"

#include <memory>

#include "core/common/registry/registry_document.h"
#include "core/common/registry/registry_merge.h"
#include "core/file/memfile.h"
#include "core/file/unix/posix_file.h"
#include "core/xml/xml.h"

namespace Common::Registry {

namespace {

constexpr char kSource[] = "core/common/registry/file_save";
constexpr uint32_t kSaveFlags = XML_SAVE_INDENT | XML_SAVE_BOM;

// The on-disk document of a save. An empty file (one that a saver created and never filled)
// holds nothing; any other file that does not parse is damaged, and replacing it would lose
// whatever the agent could still read of it.
Error ReadOnDisk(rio_file& file, XmlDocument& document) {
    Error error = ReadRegistryDocument(file, document);
    if (error.Failed() || document != nullptr) return error;
    const uint64_t size = file.Size();
    error = file.TakeError();
    if (error.Failed()) return error;
    return size == 0 ? Error()
                     : MakeFileError(kFileErrorCorrupted,
                                     COMMON_ERROR_SITE(kSource, "SaveRegistryFile", 31));
}

Error StatusOf(file_object& file, FileStatus& status) {
    FileStatusRequest request{};
    request.code = kIoctlGetFileStatus;
    file.IOCTL(&request);
    Error error = file.TakeError();
    if (!error.Failed()) status = request.status;
    return error;
}

bool SameContent(const FileStatus& a, const FileStatus& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modification_ns == b.modification_ns;
}

// The document as it was loaded, read again from the file it came from. That file may have been
// replaced at its name since (which changes its status times but not its content); one written in
// place cannot give it any more.
Error ReadLoaded(const LoadedFile& loaded, XmlDocument& document) {
    FileStatus status;
    Error error = StatusOf(*loaded.file, status);
    if (error.Failed()) return error;
    if (SameContent(status, loaded.status)) {
        error = ReadRegistryDocument(*loaded.file, document);
        if (error.Failed() || document != nullptr) return error;
    }
    return MakeFileError(kFileErrorCorrupted, COMMON_ERROR_SITE(kSource, "SaveRegistryFile", 58));
}

// Gives `temp` the mode and owner of `file`. Files that cannot tell keep their own.
Error KeepOwner(rio_file& file, rio_file& temp) {
    FileStatus status;
    Error error = StatusOf(file, status);
    if (error.GetCode() == kFileErrorNotSupported) return Error();
    if (error.Failed()) return error;
    FileOwnerRequest owner{};
    owner.code = kIoctlSetFileOwner;
    owner.mode = status.mode & 07777;
    owner.uid = status.uid;
    owner.gid = status.gid;
    temp.IOCTL(&owner);
    error = temp.TakeError();
    return error.GetCode() == kFileErrorNotSupported ? Error() : error;
}

// Writes the rendered document into the new temporary file, which only its owner can read
// until then, gives it the mode and owner of `file` and flushes it to disk.
Error WriteTemp(rio_file& temp, MemoryFile& rendered, rio_file& file) {
    if (!Write(temp, rendered.GetData(), rendered.Size())) return temp.TakeError();
    Error error = KeepOwner(file, temp);
    if (error.Failed()) return error;
    temp.Flush();
    return temp.TakeError();
}

}  // namespace

std::unique_ptr<LoadedFile> KeepLoadedFile(std::unique_ptr<ri_file> file) {
    auto loaded = std::make_unique<LoadedFile>();
    if (file == nullptr || StatusOf(*file, loaded->status).Failed()) return nullptr;
    file->Unlock(kRegistryLockOffset, kRegistryLockLength);
    const Error error = file->TakeError();
    if (error.Failed() && error.GetCode() != kFileErrorNotSupported) return nullptr;
    loaded->file = std::move(file);
    return loaded;
}

Error SaveRegistryFile(const std::u16string& name, FileAccessor& accessor, const XmlTag* original,
                       XmlTag& current, const LoadedFile* loaded) {
    // A save by another writer since the load shows before the lock is taken: the document as
    // loaded is read again first then, so that whoever waits for the lock waits less.
    XmlDocument reloaded;
    FileStatus at_name;
    Error error;
    if (original == nullptr && loaded != nullptr && !accessor.GetStatus(at_name).Failed() &&
        !SameContent(at_name, loaded->status)) {
        error = ReadLoaded(*loaded, reloaded);
        if (error.Failed()) return error;
    }

    // Held from before the disk copy is read until after the rename.
    std::unique_ptr<rio_file> file;
    error = accessor.OpenForUpdate(file);
    if (error.Failed()) return error;

    std::unique_ptr<MemoryFile> rendered(CreateMemoryFile());
    {
        // What was loaded is on disk still: the file at the name is the one kept open since.
        // Merged with itself as the disk copy, the loaded document drops out and what is kept
        // is the document in memory.
        FileStatus status;
        const bool unchanged = loaded != nullptr && !StatusOf(*file, status).Failed() &&
                               SameContent(status, loaded->status) &&
                               status.change_ns == loaded->status.change_ns;
        XmlDocument on_disk;
        if (unchanged) {
            original = nullptr;
        } else {
            error = ReadOnDisk(*file, on_disk);
            if (error.Failed()) return error;
            if (original == nullptr && loaded != nullptr) {
                if (reloaded == nullptr) error = ReadLoaded(*loaded, reloaded);
                if (error.Failed()) return error;
                original = reloaded.get();
            }
        }
        // With nothing to merge with, the document in memory is written as the merge would
        // write it, without a merged copy.
        XmlDocument result;
        if (original == nullptr && on_disk == nullptr) {
            CanonicalizeRegistryTree(current, name);
        } else {
            result = MakeRegistryElement(name);
            MergeRegistryTrees(original, &current, on_disk.get(), *result);
        }
        SaveXml(result != nullptr ? result.get() : &current, *rendered, kSaveFlags);
    }
    error = rendered->TakeError();
    if (error.Failed()) return error;

    std::unique_ptr<rio_file> temp;
    error = accessor.CreateTemp(temp);
    if (error.Failed()) return error;
    error = WriteTemp(*temp, *rendered, *file);
    rendered.reset();
    // The temporary file stays locked through the rename, so that no other saver can take it
    // up between the flush and the rename.
    if (!error.Failed()) error = accessor.ReplaceWithTemp();
    // A copy that did not take the file's place goes: it may hold what the file does not show.
    if (error.Failed()) static_cast<void>(accessor.RemoveTemp());
    return error;
}

}  // namespace Common::Registry

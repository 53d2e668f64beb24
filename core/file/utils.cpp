/*
 * Creates and removes directory trees, copies file contents and reads file flags through the
 * abstract directory and file objects. Creation climbs to the first ancestor that exists or can be
 * made and then works back down, while removal keeps its own stack of directories instead of
 * recursing. Operations leave their errors in the object they were called on, and the functions
 * that return an error take it from there with TakeError.
 */
#include "core/file/utils.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/file/unix/posix_dir.h"

namespace {

constexpr char kSource[] = "core/file/utils";

bool IsEmptyOrExists(const Common::Error& error) {
    if (!error.Failed()) return true;
    // The code may sit anywhere in the chain of error records, so the whole chain is searched and
    // not just its head.
    for (const Common::ErrorInfo* r = error.GetHead(); r != nullptr; r = r->next)
        if (r->code == kFileErrorExists) return true;
    return false;
}

Common::Error CreateSelf(rio_dir& dir) {
    static_cast<o_dir&>(dir).CreateDir(u".", nullptr);
    return dir.TakeError();
}

// Directory-like kinds that are removed without being listed; no directory here reports them.
constexpr uint32_t kUnlistedDirectoryKinds[] = {150, 151};

bool IsUnlistedDirectoryKind(uint32_t kind) {
    for (const uint32_t unlisted : kUnlistedDirectoryKinds)
        if (kind == unlisted) return true;
    return false;
}

}  // namespace

Common::Error CreateDirTree(rio_dir& dir) {
    // A self iterator is taken as proof that the directory exists, and nothing needs to be
    // created.
    if (std::unique_ptr<i_dir::iterator> self{dir.GetSelfIterator()}) return Common::kEmptyError;
    // Opened before anything is created.
    std::unique_ptr<rio_dir> parent(dir.OpenDir(u".."));
    Common::Error error = CreateSelf(dir);
    if (IsEmptyOrExists(error)) return Common::kEmptyError;

    // Climb while the parent lies above the front of the list (this ends at the root, whose
    // parent is itself); the list runs from the highest directory to the caller's.
    std::list<rio_dir*> chain{&dir};
    std::vector<std::unique_ptr<rio_dir>> owned;
    // If only /a exists and /a/b/c/d is wanted, d and c fail and the chain becomes c, d. Creating
    // /a/b then succeeds, and the inner loop makes c and d in that order.
    while (parent != nullptr && parent->CompareDir(chain.front()) == 1) {
        const char16_t* path = parent->GetPath();
        if (path == nullptr || *path == 0) break;
        error = CreateSelf(*parent);
        if (IsEmptyOrExists(error)) {
            for (rio_dir* d : chain) {
                error = CreateSelf(*d);
                // A level that cannot be made leaves no place for the deeper ones, so its error is
                // the result.
                if (!IsEmptyOrExists(error)) break;
            }
            break;
        }
        // The chain holds plain pointers, and `owned` keeps the climbed directories alive until
        // the function returns. The pointer must be taken before the move empties `parent`.
        chain.push_front(parent.get());
        owned.push_back(std::move(parent));
        parent.reset(chain.front()->OpenDir(u".."));
    }
    return IsEmptyOrExists(error) ? Common::kEmptyError : error;
}

Common::Error SimpleCopyFile(i_file* source, o_file* target, uint64_t& copied,
                             uint64_t chunk_size) {
    copied = 0;
    if (source == nullptr)
        return MakeFileError(kFileErrorRead, COMMON_ERROR_SITE(kSource, "SimpleCopyFile", 133));
    if (target == nullptr)
        return MakeFileError(kFileErrorWrite, COMMON_ERROR_SITE(kSource, "SimpleCopyFile", 135));
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[chunk_size]);
    for (;;) {
        uint64_t read = 0;
        source->Read(buffer.get(), chunk_size, read);
        if (source->error.Failed()) return source->TakeError();
        if (read == 0) return Common::kEmptyError;
        if (!Write(*target, buffer.get(), read)) return target->TakeError();
        // Counted only after the write succeeded, so on failure `copied` holds the total of the
        // earlier chunks.
        copied += read;
        // A short read counts as the end: 10000 bytes in chunks of 4096 take reads of 4096, 4096
        // and 1808. A length that is an exact multiple needs one more read, which returns 0.
        if (read < chunk_size) return Common::kEmptyError;
    }
}

Common::Error SimpleCopyFile(i_file* source, o_file* target, uint64_t chunk_size) {
    uint64_t copied = 0;
    return SimpleCopyFile(source, target, copied, chunk_size);
}

namespace {

Common::Error ReadFileFlags(i_dir& dir, i_file* opened, uint32_t& flags) {
    // Takes ownership of the opened file. Null means that the open failed, and the reason is then
    // in the directory's error.
    std::unique_ptr<i_file> file(opened);
    if (file == nullptr) return dir.TakeError();
    FileFlagsRequest request{};
    request.code = kIoctlGetFileFlags;
    file->IOCTL(&request);
    flags = static_cast<uint32_t>(request.flags);
    return file->TakeError();
}

}  // namespace

Common::Error GetFileFlags(i_dir& dir, const char16_t* name, uint32_t& flags) {
    return ReadFileFlags(dir, dir.OpenI(name, true), flags);
}

Common::Error GetFileFlags(i_dir& dir, i_dir::iterator* at, uint32_t& flags) {
    return ReadFileFlags(dir, dir.OpenI(at, true), flags);
}

void RemoveDirTree(rio_dir& dir, bool keep_top) {
    // True means that the tree has been dealt with there; the walk below serves the other
    // directories.
    if (RemovePosixDirTree(dir, keep_top)) return;
    struct Work {
        rio_dir* dir;
        bool visited;
    };
    // A stack whose top is the front; the caller's directory is never deleted here.
    std::list<Work> work{{&dir, false}};
    while (!work.empty()) {
        Work& top = work.front();
        rio_dir* d = top.dir;
        if (!top.visited) {
            // Each directory comes to the top twice: first to be listed, then, after the
            // subdirectories pushed above it are gone, to be removed. One that cannot be listed
            // goes straight to the removal attempt.
            top.visited = true;
            std::unique_ptr<i_dir::iterator> it(d->GetIterator());
            if (it == nullptr) continue;
            std::list<std::u16string> names;
            for (; !it->error.Failed(); it->Next()) {
                const uint32_t kind = it->GetKind();
                if (kind == kEntryDirectory || IsUnlistedDirectoryKind(kind)) {
                    // An unlisted kind is pushed as already visited, so it is removed without a
                    // listing.
                    if (rio_dir* sub = d->OpenDir(it.get()))
                        work.push_front({sub, kind != kEntryDirectory});
                } else if (kind < kFirstDirectoryLikeKind) {
                    names.push_front(it->GetName());
                }
            }
            it.reset();
            // Files are removed only after the iterator is destroyed, so the directory does not
            // change while it is being listed.
            for (const std::u16string& name : names) static_cast<o_dir*>(d)->Remove(name.c_str());
            continue;
        }
        work.pop_front();
        if (work.empty() && keep_top) return;
        static_cast<o_dir*>(d)->RemoveDir(u".");
        // An empty stack means that `d` is the caller's own object, which must not be deleted; the
        // others came from OpenDir and are freed here.
        if (work.empty()) return;
        delete d;
    }
}

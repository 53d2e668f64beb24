/*
 * Opens, creates, lists and compares entries below a directory that is held as a path string, not
 * as an open descriptor. A name, iterator or identifier is first turned into a system path by one
 * of the PathOf methods, and the system call then works on that path. Failures are left in the
 * shared `error` member, which later calls reset, so a caller has to take the error before using
 * the object again. Opening through an iterator also checks that the file is still the one that
 * was listed.
 */
#include "core/file/unix/posix_dir.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/common/module_path.h"
#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir_detail.h"
#include "core/file/unix/posix_error.h"
#include "core/file/unix/posix_identifier.h"

namespace {

// The working directory at the first call, kept for the rest of the process. Apart from a
// buffer too short for a long path, getcwd fails only for a working directory that was removed
// and has no path any more: the root stands in for it.
const std::string& SavedWorkingDirectory() {
    // The initializer of a local static runs once even if several threads arrive together, so all
    // callers share one string.
    static const std::string saved = [] {
        std::vector<char> buffer(4096);
        // Doubles the buffer from 4096 to 8192 and so on while getcwd reports ERANGE.
        while (getcwd(buffer.data(), buffer.size()) == nullptr) {
            if (errno != ERANGE) return std::string("/");
            buffer.resize(buffer.size() * 2);
        }
        return std::string(buffer.data());
    }();
    return saved;
}

}  // namespace

rio_dir* OpenCurrentDir() { return new posix_dir(SavedWorkingDirectory()); }

posix_dir::posix_dir(std::string path) : path_(std::move(path)) {}

posix_dir::~posix_dir() {
    if (notification_ != nullptr) EnableNotification(nullptr);
}

// Builds the path from a UTF-16 name; null counts as empty and stands for the directory itself. It
// clears `error` even when it returns false, so the caller must set an error of its own.
bool posix_dir::PathOfName(const char16_t* name, std::string& out) {
    if (name == nullptr) name = u"";
    const std::string bytes = Common::FileNameToSystem(name);
    error = Common::Error();
    // A name that the charset cannot represent names no entry; falling back to the directory
    // itself would make Remove or RemoveDir act on the wrong entry.
    if (bytes.empty() && name[0] != 0) {
        out.clear();
        return false;
    }
    out = path_;
    Common::AppendPathNormalized(out, bytes.c_str());
    return !out.empty();
}

// Uses the name bytes the iterator got from the system, with no detour through UTF-16. Null, an
// iterator of another type, a failed one or one without a name gives false, and `error` is then
// left as it was.
bool posix_dir::PathOfIterator(i_dir::iterator* at, std::string& out) {
    auto* it = dynamic_cast<stat_iterator*>(at);
    const char* name = it != nullptr && !it->error.Failed() ? it->GetSystemName() : nullptr;
    if (name == nullptr) return false;
    out = path_;
    Common::AppendPathNormalized(out, name);
    error = Common::Error();
    return true;
}

// The identifier's bytes are used as a NUL-terminated system name relative to this directory, so
// an identifier is only meaningful together with the directory it came from.
bool posix_dir::PathOfIdentifier(file_identifier* id, std::string& out) {
    auto* identifier = dynamic_cast<the_identifier*>(id);
    if (identifier == nullptr || identifier->GetBytes() == nullptr) return false;
    out = path_;
    Common::AppendPathNormalized(out, reinterpret_cast<const char*>(identifier->GetBytes()));
    error = Common::Error();
    return true;
}

// The three overloads add the open error that the PathOf methods do not set themselves.
bool posix_dir::PathToOpen(const char16_t* name, std::string& out) {
    if (PathOfName(name, out)) return true;
    error = MakeFileError(kFileErrorOpen, COMMON_ERROR_SITE(kPosixSource, "GetPath", 1070));
    return false;
}

bool posix_dir::PathToOpen(i_dir::iterator* at, std::string& out) {
    if (PathOfIterator(at, out)) return true;
    error = MakeFileError(kFileErrorOpen, COMMON_ERROR_SITE(kPosixSource, "GetPath", 1084));
    return false;
}

bool posix_dir::PathToOpen(file_identifier* id, std::string& out) {
    if (PathOfIdentifier(id, out)) return true;
    error = MakeFileError(kFileErrorOpen, COMMON_ERROR_SITE(kPosixSource, "GetPath", 1098));
    return false;
}

// Serves names and identifiers. An iterator picks the overload below instead, since a non-template
// function wins over an equally good template. The mode is 0 because these flags never create a
// file.
template <typename Entry>
posix_file* posix_dir::OpenEntry(Entry entry, int flags, bool custom_locking) {
    std::string path;
    if (!PathToOpen(entry, path)) return nullptr;
    return Open(path, flags, custom_locking, 0);
}

posix_file* posix_dir::OpenEntry(i_dir::iterator* at, int flags, bool custom_locking) {
    std::string path;
    if (!PathToOpen(at, path)) return nullptr;
    // The static cast holds because PathToOpen succeeds only if the dynamic cast to the same type
    // did.
    const struct stat* listed = static_cast<stat_iterator*>(at)->ListedStatus();
    // Without the listed status the opened file could not be compared with anything, so the open
    // is refused.
    if (listed == nullptr) {
        error = MakeFileError(kFileErrorOpen, COMMON_ERROR_SITE(kPosixSource, "GetPath", 1084));
        return nullptr;
    }
    const dev_t device = listed->st_dev;
    const ino_t inode = listed->st_ino;
    // The path is looked up anew when it is opened, and another file may have taken the name since
    // the listing. If inode 12 was listed and the name now leads to inode 15, the check returns
    // false. Device and inode are captured by value, so the check does not depend on the iterator.
    return Open(path, flags, custom_locking, 0, [device, inode](const struct stat& opened) {
        return opened.st_dev == device && opened.st_ino == inode;
    });
}

ri_file* posix_dir::OpenI(const char16_t* name, bool custom_locking) {
    return OpenEntry(name, O_RDONLY, custom_locking);
}

// Like opening by name, but the caller provides the test that the opened file's status must pass.
ri_file* posix_dir::OpenChecked(const char16_t* name, bool custom_locking,
                                const EntryCheck& check) {
    std::string path;
    if (!PathToOpen(name, path)) return nullptr;
    return Open(path, O_RDONLY, custom_locking, 0, check);
}

ri_file* posix_dir::OpenI(i_dir::iterator* at, bool custom_locking) {
    return OpenEntry(at, O_RDONLY, custom_locking);
}

ri_file* posix_dir::OpenI(file_identifier* id, bool custom_locking) {
    return OpenEntry(id, O_RDONLY, custom_locking);
}

// Neither creates nor truncates: a missing file is an error, and existing content stays until it
// is overwritten.
rio_file* posix_dir::OpenO(const char16_t* name, bool custom_locking) {
    return OpenEntry(name, O_WRONLY, custom_locking);
}

rio_file* posix_dir::OpenO(i_dir::iterator* at, bool custom_locking) {
    return OpenEntry(at, O_WRONLY, custom_locking);
}

rio_file* posix_dir::OpenO(file_identifier* id, bool custom_locking) {
    return OpenEntry(id, O_WRONLY, custom_locking);
}

rio_file* posix_dir::OpenIO(const char16_t* name, bool custom_locking) {
    return OpenEntry(name, O_RDWR, custom_locking);
}

rio_file* posix_dir::OpenIO(i_dir::iterator* at, bool custom_locking) {
    return OpenEntry(at, O_RDWR, custom_locking);
}

rio_file* posix_dir::OpenIO(file_identifier* id, bool custom_locking) {
    return OpenEntry(id, O_RDWR, custom_locking);
}

// Turns an open error into a create error and keeps the first one as its cause. Success and other
// error codes pass through unchanged.
void posix_dir::ReportCreateFailure() {
    if (error.GetCode() != kFileErrorOpen) return;
    Common::Error cause = TakeError();
    error = MakeFileError(kFileErrorCreate, COMMON_ERROR_SITE(kPosixSource, "Create", 818));
    error.SetCause(cause);
}

rio_file* posix_dir::Create(const char16_t* name, bool custom_locking, const AccessRights* rights) {
    std::string path;
    posix_file* file = nullptr;
    // A name that gives no path skips the open, but its error still goes through
    // ReportCreateFailure, so callers see a create error in both cases.
    if (PathToOpen(name, path))
        file = Open(path, O_RDWR | O_CREAT | O_TRUNC, custom_locking, rights ? rights->mode : 0644);
    ReportCreateFailure();
    return file;
}

// Only builds the path and asks the system nothing. A directory that does not exist is noticed
// when the returned object is used.
template <typename Entry>
rio_dir* posix_dir::OpenDirAt(Entry entry) {
    std::string path;
    if (!PathToOpen(entry, path)) return nullptr;
    return new posix_dir(std::move(path));
}

rio_dir* posix_dir::OpenDir(const char16_t* name) { return OpenDirAt(name); }

rio_dir* posix_dir::OpenDir(i_dir::iterator* at) { return OpenDirAt(at); }

rio_dir* posix_dir::OpenDir(file_identifier* id) { return OpenDirAt(id); }

// Splits at the last slash and moves `path` on to the final component. For "a/b/c" it opens "a/b/"
// and leaves "c". Without a slash, or with null, it opens this directory and leaves `path` alone,
// as it does when the open fails.
rio_dir* posix_dir::OpenParentDir(const char16_t*& path) {
    const char16_t* slash = nullptr;
    for (const char16_t* p = path; p != nullptr && *p != 0; ++p) {
        if (*p == u'/') slash = p;
    }
    if (slash == nullptr) return OpenDir(u".");
    // The slash is kept so that the parent of "/x" is "/" and not an empty name.
    const std::u16string parent(path, static_cast<size_t>(slash - path) + 1);
    rio_dir* dir = OpenDir(parent.c_str());
    if (dir != nullptr) path = slash + 1;
    return dir;
}

rio_dir* posix_dir::OpenSpecialDir(int kind) {
    const char* special = nullptr;
    switch (kind) {
        case kSpecialDirVarLib:
            special = "/var/lib";
            break;
        case kSpecialDirHome:
        case kSpecialDirUserHome:
            special = std::getenv("HOME");
            // A relative HOME would depend on the working directory, so it is refused just like a
            // missing one.
            if (special == nullptr || special[0] != '/') {
                error = MakeFileError(kFileErrorOpen,
                                      COMMON_ERROR_SITE(kPosixSource, "OpenSpecialDir", 891));
                return nullptr;
            }
            break;
        case kSpecialDirTemp:
            special = "/tmp";
            break;
        case kSpecialDirLog:
            special = "/var/log";
            break;
        default:
            error = MakeFileError(kFileErrorNotSupported,
                                  COMMON_ERROR_SITE(kPosixSource, "OpenSpecialDir", 901));
            return nullptr;
    }
    error = Common::Error();
    return new posix_dir(special);
}

// Turns a failed allocation into null. The stream then still belongs to the caller, which has to
// close it.
i_dir::iterator* posix_dir::NewIterator(const std::string& path, DIR* stream) {
    try {
        return new iterator(path, stream);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

i_dir::iterator* posix_dir::NewSelfIterator(const std::string& path) {
    try {
        return new self_iterator(path);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

i_dir::iterator* posix_dir::GetIterator() {
    DIR* stream = opendir(path_.c_str());
    if (stream == nullptr) {
        error = MakePosixError(kFileErrorOpen, 2251, path_.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "GetIterator", 991));
        return nullptr;
    }
    i_dir::iterator* it = NewIterator(path_, stream);
    if (it == nullptr) {
        closedir(stream);
        error =
            MakeFileError(kFileErrorNoMemory, COMMON_ERROR_SITE(kPosixSource, "GetIterator", 998));
        return nullptr;
    }
    error = Common::Error();
    return it;
}

// Takes ownership of `it` and moves its error into the directory. The iterator is returned only if
// it examined its entry without error; otherwise it is deleted here.
i_dir::iterator* posix_dir::TakeSelfIterator(i_dir::iterator* it,
                                             const Common::ErrorSite& null_site) {
    if (it == nullptr) {
        error = MakeFileError(kFileErrorNoMemory, null_site);
        return nullptr;
    }
    error = it->TakeError();
    if (!error.Failed()) return it;
    delete it;
    return nullptr;
}

i_dir::iterator* posix_dir::GetIterator(const char16_t* name) {
    std::string path;
    if (!PathOfName(name, path)) {
        error = MakeFileError(kFileErrorOpen, COMMON_ERROR_SITE(kPosixSource, "GetIterator", 1011));
        return nullptr;
    }
    return TakeSelfIterator(NewSelfIterator(path),
                            COMMON_ERROR_SITE(kPosixSource, "GetIterator", 1017));
}

i_dir::iterator* posix_dir::GetIterator(file_identifier* id) {
    std::string path;
    if (!PathOfIdentifier(id, path)) {
        error = MakeFileError(kFileErrorOpen, COMMON_ERROR_SITE(kPosixSource, "GetIterator", 1033));
        return nullptr;
    }
    return TakeSelfIterator(NewSelfIterator(path),
                            COMMON_ERROR_SITE(kPosixSource, "GetIterator", 1043));
}

i_dir::iterator* posix_dir::GetSelfIterator() {
    return TakeSelfIterator(NewSelfIterator(path_),
                            COMMON_ERROR_SITE(kPosixSource, "GetSelfIterator", 1060));
}

// Converted at the first call and kept; the pointer belongs to this object. A path longer than one
// character gets a slash at the end, so "/srv" gives "/srv/" and a name can be appended directly,
// while "/" stays as it is.
const char16_t* posix_dir::GetPath() {
    if (path_text_.empty())
        path_text_ =
            Common::FileNameFromSystem(path_.size() > 1 ? (path_ + '/').c_str() : path_.c_str());
    return path_text_.c_str();
}

// Returns 0 for the same path, 1 if `other` lies below this directory, and 2 otherwise, including
// the case that this one lies below `other`. Only the text is compared; links are not resolved.
int posix_dir::CompareDir(i_dir* other) {
    if (other == this) return 0;
    const auto* dir = dynamic_cast<const posix_dir*>(other);
    if (dir == nullptr) return 2;
    const std::string& mine = path_;
    const std::string& theirs = dir->path_;
    const size_t n = mine.size();
    if (n > theirs.size()) return 2;
    if (n == theirs.size()) return mine == theirs ? 0 : 2;
    if (theirs.compare(0, n, mine) != 0) return 2;
    // A common prefix counts only if it ends at a component: "/a" contains "/a/b" but not "/ab".
    // "/" already ends in the separator. `theirs` is longer here, so index n is valid.
    const bool meets_at_separator = n == 0 || mine[n - 1] == '/' || theirs[n] == '/';
    return meets_at_separator ? 1 : 2;
}

namespace {

// Null, an identifier of another type and one without bytes all become the empty name, so strcmp
// never gets a null pointer and such identifiers compare as equal.
const char* SystemNameOf(file_identifier* id) {
    const auto* identifier = dynamic_cast<const the_identifier*>(id);
    const unsigned char* bytes = identifier ? identifier->GetBytes() : nullptr;
    return bytes ? reinterpret_cast<const char*>(bytes) : "";
}

}  // namespace

int posix_dir::CompareIdentifiers(file_identifier* a, file_identifier* b) {
    return std::strcmp(SystemNameOf(a), SystemNameOf(b));
}

void posix_dir::GetDriveSize(uint64_t& total, uint64_t& free, uint64_t& available) {
    // Cleared first, so the caller reads zeros and not old numbers after a failure.
    total = free = available = 0;
    struct statfs data;
    if (statfs(path_.c_str(), &data) != 0) {
        error = MakePosixError(kFileErrorRead, 2257, path_.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "GetDriveSize", 1157));
        return;
    }
    if (data.f_bsize == 0) {
        // The system call succeeded here, so errno has nothing to say and the error is made from
        // the path alone.
        error = MakePathError(kFileErrorRead, 2257, path_.c_str(), nullptr,
                              COMMON_ERROR_SITE(kPosixSource, "GetDriveSize", 1164));
        return;
    }
    error = Common::Error();
    // Widened before multiplying, so the products are computed in 64 bits. With blocks of 4096
    // bytes, 1000 blocks give 4096000.
    const auto block = static_cast<uint64_t>(data.f_bsize);
    total = block * data.f_blocks;
    free = block * data.f_bfree;
    // Free blocks can include some reserved for privileged users; `available` counts what an
    // ordinary user can still fill.
    available = block * data.f_bavail;
}

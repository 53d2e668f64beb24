// The zip archive as a read-only directory: its handles, iterators and identifiers.
#include "core/file/zipfile.h"

#include <memory>
#include <string>

#include "core/file/zipfile_detail.h"

namespace {

using Common::LoadLe16;
using Common::LoadLe32;
using zip_detail::CentralRecord;
using zip_detail::kSource;
using zip_detail::zip_file_state;

// A bookmark for one record: its address in the archive's directory bytes and the count of records
// left. It owns neither, so it must not be used after the archive state is gone.
class zip_identifier final : public file_identifier {
public:
    zip_identifier(const unsigned char* position, uint32_t remaining)
        : position(position), remaining(remaining) {}
    file_identifier* Clone() override { return new zip_identifier(position, remaining); }

    const unsigned char* position;
    // Counts the record at `position` too, so the last record has 1.
    uint32_t remaining;
};

// Walks the central records in stored order directly over the shared directory bytes; only the
// name is copied. Sizes are read from the current record on each call.
class zip_iterator final : public i_dir::iterator {
public:
    // Needs at least one record at `position`, because the name is built at once. The archive
    // refuses a total of 0, so its first record exists.
    zip_iterator(const unsigned char* position, uint32_t remaining)
        : position_(position), remaining_(remaining) {
        BuildName();
    }

    void Next() override {
        if (error.Failed()) return;
        // At the end the iterator stays on the last record and only its error changes. Position
        // and name remain readable, which is why OpenI tests the error as well.
        if (remaining_ <= 1) {
            error = MakeFileError(kFileErrorEndOfFile, COMMON_ERROR_SITE(kSource, "Next", 582));
            return;
        }
        --remaining_;
        // The step is 46 bytes plus the name, extra field and comment: a name of 8 and an extra
        // field of 28 give 82. RecordsFillDirectory has already checked that the next record lies
        // inside the directory.
        position_ += CentralRecord{position_}.TotalSize();
        BuildName();
    }
    file_identifier* GetIdentifier() override { return new zip_identifier(position_, remaining_); }
    const char16_t* GetName() override { return name_.c_str(); }
    uint64_t GetSize() override { return CentralRecord{position_}.UncompressedSize(); }
    uint64_t GetAllocatedSize() override { return CentralRecord{position_}.CompressedSize(); }
    uint32_t GetKind() override { return kEntryFile; }

    const unsigned char* position() const { return position_; }
    uint32_t remaining() const { return remaining_; }

private:
    // One unit per stored byte.
    void BuildName() {
        const CentralRecord record{position_};
        // The source bytes are unsigned, so 0xE9 becomes the unit 0x00E9 and is not sign-extended.
        name_.assign(record.Name(), record.Name() + record.NameLength());
    }

    const unsigned char* position_;
    uint32_t remaining_;
    std::u16string name_;
};

// '\' in a request stands for the entry's '/'; letters compare without regard to ASCII case.
bool NameMatches(const char16_t* entry, const char16_t* request) {
    // Folds to upper case by subtracting 32, for a to z only, so "dir/a.txt" matches the request
    // "DIR\A.TXT". Other units must be equal.
    auto fold = [](char16_t c) -> char16_t { return c >= u'a' && c <= u'z' ? c - 32 : c; };
    for (;; ++entry, ++request) {
        if (*request == u'\\') {
            if (*entry != u'/') return false;
        } else if (fold(*entry) != fold(*request)) {
            return false;
        }
        // Reached only when both units agree, so a zero here means that both names end together; a
        // mere prefix has failed above.
        if (*entry == 0) return true;
    }
}

// A handle on an archive. Handles made by OpenDir(".") share one state, which holds the file and
// the directory bytes, while each has its own sticky error.
class zip_file_impl final : public si_dir {
public:
    explicit zip_file_impl(ri_file* file);
    // Makes a further handle on an archive that is already open; nothing is read again.
    zip_file_impl(std::shared_ptr<zip_file_state> state, const Common::Error& error)
        : state_(std::move(state)) {
        this->error = error;
    }

    si_file* OpenI(const char16_t* name, bool custom_locking) override;
    si_file* OpenI(iterator* at, bool custom_locking) override;
    si_file* OpenI(file_identifier* id, bool custom_locking) override;
    si_dir* OpenDir(const char16_t* name) override;
    si_dir* OpenDir(iterator*) override {
        error = MakeFileError(kFileErrorNotSupported, COMMON_ERROR_SITE(kSource, "OpenDir", 291));
        return nullptr;
    }
    si_dir* OpenDir(file_identifier*) override {
        error = MakeFileError(kFileErrorNotSupported, COMMON_ERROR_SITE(kSource, "OpenDir", 297));
        return nullptr;
    }
    // An archive has one level: the whole path names an entry of it.
    si_dir* OpenParentDir(const char16_t*&) override { return OpenDir(u"."); }
    iterator* GetIterator() override;
    iterator* GetIterator(const char16_t* name) override;
    iterator* GetIterator(file_identifier* id) override;
    iterator* GetSelfIterator() override {
        error = MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE(kSource, "GetSelfIterator", 545));
        return nullptr;
    }
    int CompareDir(i_dir* other) override { return other == this ? 0 : 2; }
    int CompareIdentifiers(file_identifier* a, file_identifier* b) override {
        const auto* x = dynamic_cast<zip_identifier*>(a);
        const auto* y = dynamic_cast<zip_identifier*>(b);
        // Null or foreign identifiers compare as different. Records are compared by address, so
        // two entries with the same name differ, and so do the same entries of an archive opened
        // twice.
        return x && y && x->position == y->position && x->remaining == y->remaining ? 0 : 1;
    }

private:
    void ReadDirectory(uint64_t position);
    // A record position handed back by a caller must be one of this archive's records.
    bool IsOwnRecord(const unsigned char* position, uint32_t remaining) const {
        // The start is null until a directory has been accepted, and then no position passes.
        // Handles that share the state accept each other's iterators and identifiers.
        const unsigned char* start = state_->directory.get();
        return start != nullptr && position >= start && position < start + state_->directory_size &&
               remaining >= 1 && remaining <= state_->entry_count;
    }
    si_file* OpenRecord(const unsigned char* position) {
        // Clears an error left by an earlier call; whether the member can be read is told by the
        // member's own error.
        error = Common::kEmptyError;
        return zip_detail::OpenMember(state_, CentralRecord{position});
    }

    std::shared_ptr<zip_file_state> state_;
};

// The state owns the file from the start, so every early return below leaves the file to be
// deleted with the state. Such a return also leaves the directory null and `error` set.
zip_file_impl::zip_file_impl(ri_file* file) : state_(std::make_shared<zip_file_state>(file)) {
    state_->file_size = file->Size();
    const uint64_t end_record = zip_detail::SearchCentralDirInElf(*file, state_->file_size, error);
    if (end_record == 0) return;
    unsigned char record[zip_detail::kEndRecordSize];
    file->Seek(static_cast<int64_t>(end_record));
    if (!Read(*file, record, sizeof record)) {
        error = zip_detail::ErrorWithFileCause(
            kFileErrorRead, COMMON_ERROR_SITE(kSource, "zip_file_impl", 235), *file);
        return;
    }
    const uint16_t total = LoadLe16(record + 10);
    const uint32_t directory_size = LoadLe32(record + 12);
    const uint32_t directory_offset = LoadLe32(record + 16);
    // Accepts only a single-volume archive: both disk numbers are 0 and both entry counts agree.
    // The sum is taken in 64 bits so that it cannot wrap, and its bound keeps the subtractions
    // below from going under 0.
    if (LoadLe16(record + 4) != 0 || LoadLe16(record + 6) != 0 || LoadLe16(record + 8) != total ||
        total == 0 || uint64_t{directory_offset} + directory_size > end_record) {
        error =
            MakeFileError(kFileErrorCorrupted, COMMON_ERROR_SITE(kSource, "zip_file_impl", 244));
        return;
    }
    // The count and size must be stored before ReadDirectory, which takes both from the state.
    state_->entry_count = total;
    state_->directory_size = directory_size;
    // The directory is taken to end at the end record, and what the stored offset does not explain
    // is data in front of the archive. With the end record at 5000, a size of 300 and an offset of
    // 4200, the archive starts at 500 and the directory at 4700.
    state_->archive_start = end_record - directory_size - directory_offset;
    ReadDirectory(end_record - directory_size);
}

// True when `count` central records, one after the other, fill the directory bytes exactly:
// none reaches past them, so that iterating never leaves the directory bytes, and none is left
// over, which is what a writer without zip64 leaves when the count of more than 65535 members
// wraps.
bool RecordsFillDirectory(const unsigned char* bytes, uint64_t size, uint32_t count) {
    uint64_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // `at` never exceeds `size`, so the subtraction cannot wrap. The fixed 46 bytes must be
        // present before TotalSize may read the lengths stored in them.
        if (size - at < zip_detail::kCentralRecordSize) return false;
        const uint64_t record = CentralRecord{bytes + at}.TotalSize();
        if (record > size - at) return false;
        at += record;
    }
    // With 200 bytes holding records of 110 and 90, a count of 2 ends at 200 and passes; a count
    // of 1 stops at 110 and fails.
    return at == size;
}

// Reads the central directory, which ends where the end record begins.
void zip_file_impl::ReadDirectory(uint64_t position) {
    ri_file& file = *state_->file;
    const uint32_t size = state_->directory_size;
    // The size was checked to be no larger than the end record's position, so the file's length
    // bounds this allocation.
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size]);
    file.Seek(static_cast<int64_t>(position));
    if (!Read(file, bytes.get(), size)) {
        error = zip_detail::ErrorWithFileCause(
            kFileErrorRead, COMMON_ERROR_SITE(kSource, "zip_file_impl", 258), file);
        return;
    }
    if (!RecordsFillDirectory(bytes.get(), size, state_->entry_count)) {
        error =
            MakeFileError(kFileErrorCorrupted, COMMON_ERROR_SITE(kSource, "zip_file_impl", 264));
        return;
    }
    // Stored only after both checks, so a non-null directory is a complete and checked one. It is
    // not replaced afterwards, which keeps the addresses in iterators and identifiers valid while
    // the state lives.
    state_->directory = std::move(bytes);
}

si_file* zip_file_impl::OpenI(const char16_t* name, bool custom_locking) {
    std::unique_ptr<iterator> it(GetIterator(name));
    // When no entry matches, GetIterator has already set the error. The temporary iterator may go,
    // since the record lies in the shared state.
    return it ? OpenI(it.get(), custom_locking) : nullptr;
}

si_file* zip_file_impl::OpenI(iterator* at, bool) {
    auto* it = dynamic_cast<zip_iterator*>(at);
    // The cast gives null for a null or foreign iterator. An iterator that has run past the end is
    // refused too, although it still points at the last record.
    if (it == nullptr || it->error.Failed() || !IsOwnRecord(it->position(), it->remaining())) {
        error = MakeFileError(kFileErrorOpen, COMMON_ERROR_SITE(kSource, "OpenI", 478));
        return nullptr;
    }
    return OpenRecord(it->position());
}

si_file* zip_file_impl::OpenI(file_identifier* id, bool) {
    auto* zid = dynamic_cast<zip_identifier*>(id);
    if (zid == nullptr || !IsOwnRecord(zid->position, zid->remaining)) {
        error = MakeFileError(kFileErrorOpen, COMMON_ERROR_SITE(kSource, "OpenI", 497));
        return nullptr;
    }
    return OpenRecord(zid->position);
}

si_dir* zip_file_impl::OpenDir(const char16_t* name) {
    // A null name is replaced first, because a string cannot be built from a null pointer; it then
    // ends as not supported.
    if (std::u16string(name ? name : u"") != u".") {
        error = MakeFileError(kFileErrorNotSupported, COMMON_ERROR_SITE(kSource, "OpenDir", 285));
        return nullptr;
    }
    // The new handle takes over the error held here, so it must be built before the error is
    // cleared.
    auto* handle = new zip_file_impl(state_, error);
    error = Common::kEmptyError;
    return handle;
}

i_dir::iterator* zip_file_impl::GetIterator() {
    if (state_->directory == nullptr) {
        error = MakeFileError(kFileErrorCorrupted, COMMON_ERROR_SITE(kSource, "GetIterator", 505));
        return nullptr;
    }
    error = Common::kEmptyError;
    return new zip_iterator(state_->directory.get(), state_->entry_count);
}

// Stands on the first record of that name; Next goes on with the records stored after it.
i_dir::iterator* zip_file_impl::GetIterator(const char16_t* name) {
    std::unique_ptr<iterator> it(GetIterator());
    if (it == nullptr) return nullptr;
    for (;;) {
        // Release hands the iterator to the caller; on the other paths the unique_ptr deletes it.
        if (NameMatches(it->GetName(), name)) return it.release();
        it->Next();
        if (it->error.Failed()) {
            // A name that is not found is therefore reported with the iterator's end-of-file
            // error, moved here before the iterator is deleted.
            error = it->TakeError();
            return nullptr;
        }
    }
}

i_dir::iterator* zip_file_impl::GetIterator(file_identifier* id) {
    if (id == nullptr) {
        error = MakeFileError(kFileErrorNotFound, COMMON_ERROR_SITE(kSource, "GetIterator", 539));
        return nullptr;
    }
    auto* zid = dynamic_cast<zip_identifier*>(id);
    // The remaining count comes from the identifier, so Next on the new iterator stops where the
    // original one would have.
    if (zid == nullptr || !IsOwnRecord(zid->position, zid->remaining)) {
        error = MakeFileError(kFileErrorOpen, COMMON_ERROR_SITE(kSource, "GetIterator", 539));
        return nullptr;
    }
    error = Common::kEmptyError;
    return new zip_iterator(zid->position, zid->remaining);
}

}  // namespace

si_dir* OpenZipFile(ri_file* file, Common::Error* reason) {
    std::unique_ptr<zip_file_impl> archive(new zip_file_impl(file));
    // The reason is copied before the return, as a failed archive is deleted there together with
    // its error and, through the state, the file.
    if (reason != nullptr) *reason = archive->error;
    return archive->error.Failed() ? nullptr : archive.release();
}

/*
 * Builds errors as chains of counted records, each with an ops table that says how to free, clone
 * and read its kind. A constructor picks the kind, gets a record whose count is still 0 and takes
 * the first reference. Causes hang behind the head through next, and each link owns one reference
 * to its successor. Values may share records, so a cause is linked into the head only while nobody
 * else holds it, and otherwise into a clone. When a new record cannot be allocated, one static
 * record takes its place.
 */
#include "core/common/error.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <new>

#include "core/common/messages.h"

namespace Common {

namespace {

constexpr char kSourceFile[] = "core/common/error";

// The terminator is counted too: "ab" takes 3 bytes as narrow text and 6 as wide. Null must be
// filtered out before, which AllocateErrorInfo does through KeptByPointer.
size_t TextBytes(const ErrorInfoText& text) {
    if (text.wide) {
        const auto* p = static_cast<const char16_t*>(text.data);
        size_t n = 0;
        while (p[n] != 0) ++n;
        return (n + 1) * sizeof(char16_t);
    }
    return std::strlen(static_cast<const char*>(text.data)) + 1;
}

bool KeptByPointer(const ErrorInfoText& text) {
    return text.data == nullptr || IsInActiveCatalog(text.data);
}

// Slots begin right behind the header, so only a record allocated with texts has them; a POSIX
// record ends at that point.
uint64_t* ReferenceSlots(ErrorInfo* record) { return reinterpret_cast<uint64_t*>(record + 1); }

const uint64_t* ReferenceSlots(const ErrorInfo* record) {
    return reinterpret_cast<const uint64_t*>(record + 1);
}

// Message and narrow-text kinds: one text reference after the header.
void GetWideText(const ErrorInfo* record, std::u16string& text) {
    const auto* p = static_cast<const char16_t*>(GetErrorInfoReference(record, 0));
    text.assign(p ? p : u"");
}

void GetNarrowTextWidened(const ErrorInfo* record, std::u16string& text) {
    // Reading through unsigned char keeps high bytes positive: 0xE9 becomes U+00E9, where a signed
    // char would give 0xFFE9.
    const auto* p = static_cast<const unsigned char*>(GetErrorInfoReference(record, 0));
    text.clear();
    for (; p && *p; ++p) text.push_back(static_cast<char16_t>(*p));
}

void GetNoText(const ErrorInfo*, std::u16string& text) { text.clear(); }

void GetPosixText(const ErrorInfo* record, std::u16string& text) {
    text.clear();
    const char* message = std::strerror(static_cast<int>(record->size));
    if (message == nullptr) return;
    wchar_t wide[1024];
    // Converts by the current C locale. A message that cannot be converted or does not fit the
    // array with its terminator gives a negative result, and the text stays empty.
    if (std::swprintf(wide, sizeof wide / sizeof wide[0], L"%s", message) < 0) return;
    for (const wchar_t* w = wide; *w; ++w) text.push_back(static_cast<char16_t>(*w));
}

// This kind needs its own clone because CloneErrorInfoBytes would take the errno in size for a
// byte count: with errno 2 it would copy 2 bytes.
ErrorInfo* ClonePosix(const ErrorInfo* record) {
    auto* copy = reinterpret_cast<ErrorInfo*>(new (std::nothrow) unsigned char[sizeof(ErrorInfo)]);
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, record, sizeof(ErrorInfo));
    copy->refs = 1;
    copy->next = nullptr;
    return copy;
}

uint64_t GetPosixIntParameter(const ErrorInfo* record, const char* name) {
    return std::strcmp(name, "code") == 0 ? static_cast<uint64_t>(static_cast<int>(record->size))
                                          : 0;
}

const char* GetPosixParameterNames(const ErrorInfo*) { return "code,$module"; }

const ErrorInfoOps kMessageOps = {
    FreeErrorInfoBytes,      CloneErrorInfoBytes,      GetWideText,
    ErrorInfoNoIntParameter, ErrorInfoModuleParameter, ErrorInfoNoWideParameter,
    ErrorInfoModuleNames};
const ErrorInfoOps kNarrowTextOps = {FreeErrorInfoBytes,       CloneErrorInfoBytes,
                                     GetNarrowTextWidened,     ErrorInfoNoIntParameter,
                                     ErrorInfoModuleParameter, ErrorInfoNoWideParameter,
                                     ErrorInfoModuleNames};
const ErrorInfoOps kCodeOnlyOps = {
    FreeErrorInfoBytes,      CloneErrorInfoBytes,      GetNoText,
    ErrorInfoNoIntParameter, ErrorInfoModuleParameter, ErrorInfoNoWideParameter,
    ErrorInfoModuleNames};
const ErrorInfoOps kPosixOps = {FreeErrorInfoBytes,
                                ClonePosix,
                                GetPosixText,
                                GetPosixIntParameter,
                                ErrorInfoModuleParameter,
                                ErrorInfoNoWideParameter,
                                GetPosixParameterNames};

// Never freed: its count starts at 1 and every user adds its own reference.
ErrorInfo g_out_of_memory = {1, kOutOfMemoryErrorCode, nullptr, &kCodeOnlyOps, 0, nullptr, nullptr,
                             0, sizeof(ErrorInfo)};

// Never returns null, so the constructors need no failure path; the price is that the requested
// code and texts give way to the out-of-memory code.
ErrorInfo* NewRecordOrOutOfMemory(uint32_t code, const ErrorInfoOps* ops, const ErrorSite& site,
                                  const ErrorInfoText* texts, size_t count) {
    ErrorInfo* record = AllocateErrorInfo(code, ops, site, texts, count);
    return record ? record : GetOutOfMemoryErrorInfo();
}

ErrorInfo* NewPosixRecord(int error_number, const ErrorSite& site) {
    auto* record =
        reinterpret_cast<ErrorInfo*>(new (std::nothrow) unsigned char[sizeof(ErrorInfo)]);
    if (record == nullptr) return GetOutOfMemoryErrorInfo();
    *record = ErrorInfo{0,
                        kPosixErrorCode,
                        nullptr,
                        &kPosixOps,
                        site.id,
                        site.file,
                        site.function,
                        site.line,
                        static_cast<uint32_t>(error_number)};
    return record;
}

}  // namespace

void FreeErrorInfoBytes(ErrorInfo* record) { delete[] reinterpret_cast<unsigned char*>(record); }

ErrorInfo* CloneErrorInfoBytes(const ErrorInfo* record) {
    auto* copy = reinterpret_cast<ErrorInfo*>(new (std::nothrow) unsigned char[record->size]);
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, record, record->size);
    // A clone is born with the one reference its new owner keeps, unlike an allocated record,
    // which starts at 0.
    copy->refs = 1;
    // The clone owns no reference to the original's successor, so keeping the pointer would lead
    // to one release too many.
    copy->next = nullptr;
    return copy;
}

uint64_t ErrorInfoNoIntParameter(const ErrorInfo*, const char*) { return 0; }

const char* ErrorInfoModuleParameter(const ErrorInfo*, const char* name) {
    return std::strcmp(name, "$module") == 0 ? kModuleName : nullptr;
}

const char16_t* ErrorInfoNoWideParameter(const ErrorInfo*, const char*) { return nullptr; }

const char* ErrorInfoModuleNames(const ErrorInfo*) { return "$module"; }

// Works in two passes, one to add up the size and one to copy, which must skip and align alike or
// the copies would overrun the block. With a 64-byte header, the texts "ab" and u"x" give 80 bytes
// with their slots, 83 after the first, 84 after alignment and 88 in all; the slots then hold 80
// and 84.
ErrorInfo* AllocateErrorInfo(uint32_t code, const ErrorInfoOps* ops, const ErrorSite& site,
                             const ErrorInfoText* texts, size_t count, size_t extra) noexcept {
    size_t size = sizeof(ErrorInfo) + count * sizeof(uint64_t) + extra;
    for (size_t i = 0; i < count; ++i) {
        if (KeptByPointer(texts[i])) continue;
        if (texts[i].wide) size += size & 1;
        size += TextBytes(texts[i]);
    }
    auto* bytes = new (std::nothrow) unsigned char[size];
    if (bytes == nullptr) return nullptr;
    std::memset(bytes, 0, sizeof(ErrorInfo) + count * sizeof(uint64_t) + extra);
    auto* record = reinterpret_cast<ErrorInfo*>(bytes);
    *record = ErrorInfo{0,
                        code,
                        nullptr,
                        ops,
                        site.id,
                        site.file,
                        site.function,
                        site.line,
                        static_cast<uint32_t>(size)};
    size_t at = sizeof(ErrorInfo) + count * sizeof(uint64_t) + extra;
    for (size_t i = 0; i < count; ++i) {
        if (KeptByPointer(texts[i])) {
            ReferenceSlots(record)[i] = reinterpret_cast<uintptr_t>(texts[i].data);
            continue;
        }
        if (texts[i].wide) at += at & 1;
        const size_t n = TextBytes(texts[i]);
        std::memcpy(bytes + at, texts[i].data, n);
        // A distance, unlike an address, stays right when the record's bytes are copied elsewhere.
        // It is below size, since even an empty text has its terminator.
        ReferenceSlots(record)[i] = at;
        at += n;
    }
    return record;
}

// One number serves both forms: in a record of 88 bytes, 84 is a text inside it, while 88 or more
// is taken as an address.
const void* ResolveErrorInfoReference(const ErrorInfo* record, uint64_t reference) noexcept {
    if (reference == 0) return nullptr;
    if (reference < record->size) return reinterpret_cast<const unsigned char*>(record) + reference;
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(reference));
}

const void* GetErrorInfoReference(const ErrorInfo* record, size_t slot) noexcept {
    return ResolveErrorInfoReference(record, ReferenceSlots(record)[slot]);
}

void AddErrorInfoReference(ErrorInfo* record) noexcept {
    // Relaxed order is enough, because adding a reference publishes no data.
    if (record) __atomic_add_fetch(&record->refs, 1, __ATOMIC_RELAXED);
}

// Walks the chain in a loop, so its length costs no stack. It stops at the first record that still
// has another holder, since that record keeps its own link to the rest.
void ReleaseErrorInfo(ErrorInfo* record) noexcept {
    while (record != nullptr) {
        // Acquire-release order lets the thread that frees the record see what the other holders
        // did before they let go.
        if (__atomic_sub_fetch(&record->refs, 1, __ATOMIC_ACQ_REL) != 0) return;
        // Must be read before Free, which destroys the record.
        ErrorInfo* next = record->next;
        record->ops->Free(record);
        record = next;
    }
}

// The record's own count comes on top of its users', so a value holding it sees at least 2 and
// AttachCause clones it instead of linking a cause into the shared record.
ErrorInfo* GetOutOfMemoryErrorInfo() noexcept { return &g_out_of_memory; }

Error::Error(uint32_t code, const ErrorSite& site) noexcept : head_(nullptr) {
    // Code 0 means no error, so no record is made and the value stays empty.
    if (code == 0) return;
    head_ = NewRecordOrOutOfMemory(code, &kCodeOnlyOps, site, nullptr, 0);
    AddErrorInfoReference(head_);
}

Error::Error(uint32_t code, const char* text, const ErrorSite& site) noexcept : head_(nullptr) {
    if (code == 0) return;
    const ErrorInfoText texts[] = {{text, false}};
    head_ = NewRecordOrOutOfMemory(code, &kNarrowTextOps, site, texts, 1);
    AddErrorInfoReference(head_);
}

Error::Error(uint32_t code, const char16_t* message, const ErrorSite& site) noexcept
    : head_(nullptr) {
    if (code == 0) return;
    const ErrorInfoText texts[] = {{message, true}};
    head_ = NewRecordOrOutOfMemory(code, &kMessageOps, site, texts, 1);
    AddErrorInfoReference(head_);
}

Error::Error(ErrorInfo* head) noexcept : head_(head) { AddErrorInfoReference(head_); }

Error::Error(const Error& other) noexcept : head_(other.head_) { AddErrorInfoReference(head_); }

Error::Error(Error&& other) noexcept : head_(other.head_) { other.head_ = nullptr; }

Error& Error::operator=(const Error& other) noexcept {
    // Adding before releasing keeps the record alive when both sides share it, as in
    // self-assignment.
    AddErrorInfoReference(other.head_);
    ReleaseErrorInfo(head_);
    head_ = other.head_;
    return *this;
}

Error& Error::operator=(Error&& other) noexcept {
    // Without this test, a self-move would release the record and leave the value empty.
    if (this != &other) {
        ReleaseErrorInfo(head_);
        head_ = other.head_;
        other.head_ = nullptr;
    }
    return *this;
}

Error::~Error() { ReleaseErrorInfo(head_); }

std::u16string Error::GetText() const {
    std::u16string text;
    if (head_) head_->ops->GetText(head_, text);
    return text;
}

// The caller hands over one reference to the cause, which on each path is either stored or
// released. A null cause just removes the earlier one.
void Error::AttachCause(ErrorInfo* cause) noexcept {
    // An empty error has nothing to hang the cause on, so the cause becomes the error itself.
    if (head_ == nullptr) {
        head_ = cause;
        return;
    }
    // A count of 1 means this value is the only holder, so no other value can notice the change.
    if (__atomic_load_n(&head_->refs, __ATOMIC_ACQUIRE) == 1) {
        ReleaseErrorInfo(head_->next);
        head_->next = cause;
        return;
    }
    ErrorInfo* clone = head_->ops->Clone(head_);
    // Without memory for the clone the cause is dropped, and the error keeps its head and its
    // earlier chain.
    if (clone == nullptr) {
        ReleaseErrorInfo(cause);
        return;
    }
    clone->next = cause;
    // The clone copied the head's `next` pointer without a reference of its own; the old head
    // keeps its chain, from which this value's one reference is given up.
    ReleaseErrorInfo(head_);
    head_ = clone;
}

Error& Error::SetCause(const Error& cause) noexcept {
    // Taken before AttachCause looks at the count: for an error set as its own cause the count is
    // then 2, so the head is cloned and no record points to itself.
    AddErrorInfoReference(cause.head_);
    AttachCause(cause.head_);
    return *this;
}

Error& Error::AddPosixErrorAt(int error_number, const ErrorSite& site) noexcept {
    ErrorInfo* record = NewPosixRecord(error_number, site);
    // Turns the new record's 0 into the 1 that AttachCause consumes.
    AddErrorInfoReference(record);
    AttachCause(record);
    return *this;
}

// Records this function as the site; AddPosixErrorAt lets the caller name its own.
Error& Error::AddPosixError(int error_number) noexcept {
    return AddPosixErrorAt(error_number, COMMON_ERROR_SITE(kSourceFile, "AddPosixError", 339));
}

// The constexpr constructor sets this up before dynamic initialization, so other static objects
// can already use it in their constructors.
const Error kEmptyError;

}  // namespace Common

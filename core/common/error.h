// Common::Error: the one error value of the libraries, a reference-counted chain of records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace Common {

// Where an error was raised. Sites are written as literals (COMMON_ERROR_SITE) because they
// appear in error texts and in serialized errors that other processes read.
struct ErrorSite {
    uint64_t id;
    const char* file;
    const char* function;
    int32_t line;
};

// The per-file base of site identifiers: FNV-1a of the source path.
constexpr uint64_t ErrorSiteBase(const char* file) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (; *file != 0; ++file) hash = (hash ^ static_cast<unsigned char>(*file)) * 0x100000001b3ull;
    return hash;
}

}  // namespace Common

// file: the source path without extension ("core/file/zipfile"); function: the bare name.
#define COMMON_ERROR_SITE(file, function, line)                                                    \
    (::Common::ErrorSite{std::integral_constant<uint64_t, ::Common::ErrorSiteBase(file) +          \
                                                              static_cast<uint64_t>(line)>::value, \
                         (file), (function), (line)})

namespace Common {

// The module name every record answers for "$module".
inline constexpr char kModuleName[] = "mvsetup_AgentZel_lxa64_12420";

constexpr uint32_t kPosixErrorCode = 0xFFF1;
constexpr uint32_t kOutOfMemoryErrorCode = 0xFFF2;

constexpr uint32_t MakeLong(uint32_t high, uint32_t low) { return (high << 16) | low; }
constexpr uint32_t HiWord(uint32_t code) { return code >> 16; }
constexpr uint32_t LoWord(uint32_t code) { return code & 0xFFFF; }

struct ErrorInfoOps;

// One record of an error chain. A record is one byte array: this header, the kind's data and
// its inline texts; texts are found by distance so that one memory copy clones a record.
struct ErrorInfo {
    int64_t refs;  // changed only atomically
    uint32_t code;
    ErrorInfo* next;
    const ErrorInfoOps* ops;
    uint64_t site_id;
    const char* file;
    const char* function;
    int32_t line;
    uint32_t size;  // total bytes; the POSIX kind keeps its errno here instead
};

struct ErrorInfoOps {
    void (*Free)(ErrorInfo* record);
    ErrorInfo* (*Clone)(const ErrorInfo* record);
    void (*GetText)(const ErrorInfo* record, std::u16string& text);
    uint64_t (*GetIntParameter)(const ErrorInfo* record, const char* name);
    const char* (*GetNarrowParameter)(const ErrorInfo* record, const char* name);
    const char16_t* (*GetWideParameter)(const ErrorInfo* record, const char* name);
    const char* (*GetParameterNames)(const ErrorInfo* record);
};

// Default operations for kinds without parameters of a type.
void FreeErrorInfoBytes(ErrorInfo* record);
ErrorInfo* CloneErrorInfoBytes(const ErrorInfo* record);
uint64_t ErrorInfoNoIntParameter(const ErrorInfo* record, const char* name);
const char* ErrorInfoModuleParameter(const ErrorInfo* record, const char* name);
const char16_t* ErrorInfoNoWideParameter(const ErrorInfo* record, const char* name);
const char* ErrorInfoModuleNames(const ErrorInfo* record);

// A text for a new record: null gives reference 0; a text inside the active catalog is kept by
// pointer; any other text is copied behind the record.
struct ErrorInfoText {
    const void* data;
    bool wide;
};

// Allocates a record with one 64-bit text reference per text right after the header, then
// `extra` zeroed bytes for the kind's own fields, then the inline copies. The count starts at 0.
// Returns null when memory is exhausted.
ErrorInfo* AllocateErrorInfo(uint32_t code, const ErrorInfoOps* ops, const ErrorSite& site,
                             const ErrorInfoText* texts, size_t count, size_t extra = 0) noexcept;

// The text of reference slot `slot` (0 = the first text) of a record made by AllocateErrorInfo.
const void* GetErrorInfoReference(const ErrorInfo* record, size_t slot) noexcept;

// Resolves a stored text reference: 0 is none, a value below the record's size a distance.
const void* ResolveErrorInfoReference(const ErrorInfo* record, uint64_t reference) noexcept;

// The release walk from a record on.
void ReleaseErrorInfo(ErrorInfo* record) noexcept;
void AddErrorInfoReference(ErrorInfo* record) noexcept;

// The static out-of-memory record (code 0xFFF2); it is never freed.
ErrorInfo* GetOutOfMemoryErrorInfo() noexcept;

// [[nodiscard]]: an error returned by value is either handled or dropped visibly (a cast to void
// that says why).
class [[nodiscard]] Error {
public:
    constexpr Error() noexcept : head_(nullptr) {}
    Error(uint32_t code, const ErrorSite& site) noexcept;
    Error(uint32_t code, const char* text, const ErrorSite& site) noexcept;
    Error(uint32_t code, const char16_t* message, const ErrorSite& site) noexcept;
    // Takes a reference to `head` (null gives the empty error).
    explicit Error(ErrorInfo* head) noexcept;

    Error(const Error& other) noexcept;
    Error(Error&& other) noexcept;
    Error& operator=(const Error& other) noexcept;
    Error& operator=(Error&& other) noexcept;
    ~Error();

    // Makes the class polymorphic so that derived errors are caught as Common::Error.
    virtual void Reserved() const noexcept {}

    ErrorInfo* GetHead() const noexcept { return head_; }
    uint32_t GetCode() const noexcept { return head_ ? head_->code : 0; }
    // Failure means a head record with a non-zero code.
    bool Failed() const noexcept { return head_ && head_->code != 0; }

    // The head's message text (empty for the empty error).
    std::u16string GetText() const;

    // Makes `cause` the cause of this error, replacing any earlier one.
    Error& SetCause(const Error& cause) noexcept;
    Error& AddPosixError(int error_number) noexcept;
    Error& AddPosixErrorAt(int error_number, const ErrorSite& site) noexcept;

private:
    void AttachCause(ErrorInfo* cause) noexcept;  // consumes one reference to `cause`

    ErrorInfo* head_;
};

// The process-wide empty error.
extern const Error kEmptyError;

}  // namespace Common

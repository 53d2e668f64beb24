// the_identifier: the file identifier of an entry of a POSIX directory.
#pragma once

#include <cstdint>

#include "core/include/file/dir.h"

// An immutable name with opaque bytes, shared between copies. For an entry of a POSIX directory
// the bytes are the entry's system name with its terminating NUL, from which the directory
// reopens the entry.
class the_identifier : public file_identifier {
public:
    // A null name counts as empty; an empty name without bytes shares one static block.
    the_identifier(const char16_t* name, const void* bytes, uint32_t count);
    ~the_identifier() override;
    the_identifier(const the_identifier&) = delete;
    the_identifier& operator=(const the_identifier&) = delete;

    file_identifier* Clone() override;

    const char16_t* GetName() const;
    // Null when the identifier was built without bytes.
    const unsigned char* GetBytes() const;

    struct Block;

private:
    explicit the_identifier(Block* block);

    Block* block_;
};

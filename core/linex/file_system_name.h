// The name of a file system from the f_type of statfs.
#pragma once

namespace LinuxEx {

// A static text; empty for a type the table does not know. Every ext2, ext3 and ext4 file
// system is "ext2".
const char* FileSystemTypeName(long type);

}  // namespace LinuxEx

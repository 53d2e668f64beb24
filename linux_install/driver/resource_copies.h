// The copies of archive members that the installer writes under the home directory, where root
// writes and then loads libraries by names anyone can predict ("libpopt.so", "libgcc_s.so.1"),
// and where HOME may name another user's directory (sudo keeps it). That user could plant a link
// under such a name, or swap a file before it is loaded. So the copies live in a private
// directory that the run makes there (mkdtemp, mode 0700, checked to be root's own), each is
// created exclusively, and a library is loaded through the descriptor of the file the installer
// wrote, never by a path. The private directory goes with the last copy in it.
//
// Used on the main thread only.
#pragma once

#include <string>

// Creates the file `name` (a plain file name) in the run's private directory below `home`, made
// on first use: its descriptor (read-write, close-on-exec; the copies keep it) with `path` set
// to "<home>/<private directory>/<name>", or -1 with errno.
int CreateHomeCopy(const std::string& home, const std::string& name, std::string& path);

// What the dynamic loader opens for `path`: "/proc/self/fd/<n>" for a copy of CreateHomeCopy,
// which then keeps its descriptor until the process ends (the loader knows a library by the
// name it was opened by: a number used again would name the old one); `path` itself otherwise.
std::string LoadablePath(const std::string& path);

// "/proc/self/fd/<fd>": the file of the descriptor, for the loader.
std::string DescriptorPath(int fd);

// Deletes a copy of CreateHomeCopy, and the private directory with the last one; unlinks any
// other path. Failures are ignored.
void RemoveResourceCopy(const std::string& path);

// The program defines its own close and fclose under the C library's names (hidden, so that
// libraries loaded at run time keep the C library's). They catch a close of a descriptor that
// is not open where it happens; VELTRAN_SAFE_CLOSE chooses the reaction, read before main:
// unset or containing "abort": abort; containing "break": a debugger trap; anything else:
// nothing. Failures are always returned to the caller unchanged.
#pragma once

#include <cstddef>
#include <cstdio>

namespace LinuxEx {

// Turns the bad-close reaction off (process-wide), for a forked child that sweeps descriptors
// which may or may not be open, and on again.
void SuppressCloseErrors();
void RestoreCloseErrors();

// In a forked child before exec: closes every descriptor from 3 on except the `count` numbers
// of `keep` (sorted in place), with close_range where the kernel has it, else one close per
// possible descriptor. Allocates nothing.
void CloseDescriptorsExcept(int* keep, size_t count);

// Resolves the C library's close and fclose now, so that a forked child never loads anything.
void EnsureCloseResolved();
void ResolveLibcClose();
void ResolveLibcFclose();

// The C library's own close and fclose, without any reaction: for code that runs at exit,
// where a failed close must not end the process.
int LibcClose(int fd);
int LibcFclose(FILE* stream);

}  // namespace LinuxEx

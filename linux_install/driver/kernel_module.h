// The snapshot kernel module of the agent: made available to the running kernel after the
// packages are installed, and the list of kernel releases for which prebuilt modules ship.
#pragma once

#include <string>
#include <vector>

// Makes the module `name` ("blkshot26" or "blkshot") of the module package's `version`
// available: through dkms (prebuilt or built), else through weak-modules where the distribution
// has it (in the wizard after a question), or through weak-modules alone with
// --force-weak-blkshot. True when it is installed and modprobe knows it.
bool InstallKernelModule(const char* name, const char* version);

// Runs "depmod -a", then "modprobe -n" of "blkshot26" for exactly that name, else of
// "blkshot"; true only when modprobe ran and exited with 0.
bool IsModuleAvailableToModprobe(const char* name);

// Appends the lines of the data file "blkshot26_modules.lst" (line ends cut, empty lines kept).
// A file that cannot be had throws the FatalError of its extraction.
void ReadBinaryModuleList(std::vector<std::string>& list);
// The same, with a file that cannot be had logged at error level: the list stays as it is.
void LoadBinaryModuleList(std::vector<std::string>& list);

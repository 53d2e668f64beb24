// The options that only print something and end the run: the kernel releases of the prebuilt
// snapshot modules and the components that can be chosen.
#pragma once

// --blkshot-list: each release of the module list on a line of its own; 0. A list that cannot
// be had throws the FatalError of its extraction, which ends the run with exit status 1.
int PrintModuleList();

// --components-list: the name of every feature of the archive's "install.xml" that is no base
// feature, each on a line of its own; 0. An "install.xml" that cannot be opened or read: the
// reason on standard error; 1.
int PrintComponentsList();

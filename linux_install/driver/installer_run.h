// One run of mvsetup, from its command line to its exit status: the start every run shares
// (the log, the run-time libraries, the options and the answers of the options that only print
// something), then the install or the uninstall. Every error that ends the run is caught here
// and shown.
#pragma once

// main of mvsetup. The exit status: 0 after a completed run, a cancel or a bad command line
// (with --auto --strict, 1 when a post-install step failed); 1 when an error ends the run; 255
// when a resource or a user-interface library cannot be loaded.
int RunInstaller(int argc, char** argv);

// The tools that building the snapshot kernel module on this machine needs (compiler, make,
// perl, the kernel's development package), installed through yum when they are missing and
// the user agrees. Nothing here ends the run when yum fails: the module build reports later.
#pragma once

#include <string>
#include <vector>

class rpmProgress;

// The names of the packages the module build needs, in order: "gcc", "make", "perl", the
// development package of the running kernel, and "elfutils-libelf-devel" from kernel 4.15.0 on.
std::vector<std::string> RequiredBuildPackages();

// Installs the missing required packages through yum, after asking in the text UI. Nothing is
// done when a prebuilt module fits the running kernel. `progress` may be null. Only YumError is
// absorbed; ExitError (the user ended the setup after a failed yum) propagates.
void InstallPrerequisitesWithYum(rpmProgress* progress);

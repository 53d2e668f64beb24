// Packages known only by a name, or by a capability some package provides, whose fields come
// from the distribution's repositories through yum. Nothing runs until a field is asked for;
// the answers are kept. yum's failures are not reported: the fields stay empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "linux_install/engine/package.h"

// Kinds of the spec of CreatePackageYUM.
constexpr int32_t kYumSpecName = 0;
constexpr int32_t kYumSpecCapability = 1;

// `spec` is a package name (kind 0) or a capability (kind 1). GetFilePath gives the name that
// the yum install method installs: the spec for kind 0, the providing package's for kind 1.
std::unique_ptr<Package> CreatePackageYUM(const std::string& spec, int32_t kind);

// The lines a command writes to its standard output, each without its line end (pieces of at
// most 4095 characters); every line is logged. Empty when the command cannot be started.
std::vector<std::string> ReadCommandLines(const std::string& command_line);

// One run of the agent's upgrade tool for one workflow, with its progress window.
#pragma once

#include "core/common/error.h"

// Runs the tool with "--workflow=<workflow>" and waits for it: a progress window "Upgrading"
// in the wizard, the line "Upgrading" on the console otherwise. Every outcome is logged and
// returned, never thrown: empty when the tool succeeded; otherwise its failure, or the error
// with which it could not be located or started.
Common::Error RunUpgradeTool(const char* workflow);

// The steps of an install run after the packages are in: the snapshot kernel module, the proxy
// settings, the qdm role file, the agent's group, the upgrade tool, the services and the
// registration. None of them ends the run: each failure clears its bit of InstallStatus or is
// only logged.
#pragma once

class Installer;
class RegisterHelper;

// Runs the steps in order; `helper` is null when the run does not register the agent.
void RunPostInstallSteps(Installer& installer, RegisterHelper* helper);

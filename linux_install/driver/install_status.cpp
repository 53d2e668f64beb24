/*
 * Defines the run's shared results, starting with no failure and nothing detected.
 */
#include "linux_install/driver/install_status.h"

uint32_t InstallStatus = kInstallStatusAllDone;
bool firewallDetected = false;
bool r1softDetected = false;

// The agent's services: stopped before their packages change and started afterwards, through
// their SysV init script "/etc/init.d/<name>" when it is executable, else through systemd when
// the unit file "/etc/systemd/system/<name>.service" is readable. A service with neither is not
// installed and counts as started.
#pragma once

#include <string>

// Runs the service's "stop"; the outcome is only logged.
void StopService(const char* name);

// Runs the service's "start", waits 2 seconds and asks for its "status": true when that exits
// with 0. A failure is logged with the text of FailedServiceText. With --skip-svc-start nothing
// runs and the answer is true.
bool StartService(const char* name);

// "- failed to start service '<name>'.\n" from the catalog, in the console charset.
std::string FailedServiceText(const char* name);

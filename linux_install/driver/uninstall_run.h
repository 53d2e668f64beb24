// The uninstall: what the installed product's "uninstall.xml" describes is removed, and with the
// last product of the maker its directories and the scheduler's crontab section.
#pragma once

class Installer;

// `installer` is built for an uninstall, its packages ordered. Asks its questions first (the
// protected backup partition; in the wizard the confirmation with the purge choice), then
// unregisters the agent, stops its services and runs the removal. A cancel throws ExitError 0;
// an error of the removal propagates and leaves the directories in place.
void RunUninstall(Installer& installer);

// The install or uninstall run that follows the start of every run: the user interface, the
// installer object, and either the uninstall or the install phases up to the final summary.
#pragma once

// `from_installed`: the run is the installed uninstaller ("-u"), whose option and text-UI
// libraries are the files of its own directory. Returns after the summary of an install run;
// ends any other run by throwing (ExitError 0 after an uninstall or a cancel).
void RunInstallOrUninstall(bool from_installed);

// What an install leaves for a later uninstall without the installation files: the files that
// cp_mvsetup (engine_services.h) puts into the transaction, and the wrapper script "uninstall"
// that starts the uninstaller copy "uninstall-bin" with "-u".
#pragma once

class Installer;

// Writes the script "uninstall" (mode 0755) into the product's uninstall directory, made with
// its missing parents first: a new file renamed into place, so that a script that was not
// written whole never stands there. Throws FatalError "Create temp file %s error." naming the
// script otherwise, since the product would stay without its uninstaller.
void WriteUninstallScript(Installer& installer);

// mvsetup: installs, upgrades and uninstalls the backup agent.
#include "linux_install/driver/installer_run.h"

int main(int argc, char** argv) { return RunInstaller(argc, argv); }

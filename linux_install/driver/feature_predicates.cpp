#include "linux_install/driver/feature_predicates.h"

bool HasWebConsoleLink(const InstallTransaction& /*transaction*/) { return false; }

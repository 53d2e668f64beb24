/*
 * Defines the destructor out of line for deletion through base pointers.
 */
#include "linux_install/engine/install_method.h"

InstallMethod::~InstallMethod() = default;

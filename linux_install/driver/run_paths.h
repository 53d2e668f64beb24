// The paths of the command line that the run resolves before anything uses them.
#pragma once

// --tmp-dir becomes its real path, or "/var/tmp" when it was not given; a path that does not
// resolve throws FatalError "Failed to resolve the specified temporary directory '<path>'.
// Error: <the system's text>".
void ResolveTempDirOption();

// --packages-bundle becomes its real path when it has one, and the bundle is checked before
// anything reads it: a shell-wrapped bundle whose header or data do not match ends the run
// with the check's FatalError, and a bundle that cannot be opened or holds no readable zip with
// FatalError "Read <path> error.".
void ResolvePackagesBundleOption();

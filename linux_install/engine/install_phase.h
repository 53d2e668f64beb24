// Running an install transaction: its registry entries, then its packages with each one's
// dependencies first, then its custom files.
#pragma once

class InstallTransaction;
class Package;

// Writes the registry entries once (they leave the transaction), installs every package of the
// list in list order through InstallPackage, then installs every custom file. The first failure
// propagates; later steps do not run.
void InstallTransactionContents(InstallTransaction& transaction);

// Installs `package` after the packages of the transaction it depends on, each package once.
// A requirement nothing in the transaction satisfies must be present on the system, by its name
// or as "<name>()(64bit)" (the package is then installed without rpm's dependency check);
// otherwise FatalError 510 is thrown before the package is touched. A requirement on a package
// whose install is under way (a cycle) is logged and counted as met; the package is installed
// without the dependency check, its partner following it.
void InstallTransactionPackage(InstallTransaction& transaction, Package& package);

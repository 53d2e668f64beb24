// Running a removal transaction: its packages, then its custom files and the directories that
// held them; and leaving in place the packages another installed product of the maker lists.
#pragma once

#include <string>
#include <vector>

class InstallTransaction;
class Package;

// True for the packages several products and the system share ("dkms").
bool IsSharedSystemPackage(Package& package);

// Drops from the transaction every package whose name the "uninstall.xml" of another installed
// product lists. A directory of `installed_dirs` ("<base>/<product>/uninstall") is this
// product's own when its product part is exactly the one of `own_dir` (this product's
// uninstall directory); records that are missing or do not parse list nothing.
void FindSharedPackages(InstallTransaction& transaction, const std::u16string& own_dir,
                        const std::vector<std::u16string>& installed_dirs);

// Removes one package through the transaction's method, once.
void RemoveTransactionPackage(InstallTransaction& transaction, Package& package);

// Removes the packages in list order (a shared system package that fails is logged and
// skipped; any other failure propagates before the custom files are touched), then the custom
// files, then their directories deepest first; a directory that is not empty stays.
void RemoveTransactionContents(InstallTransaction& transaction);

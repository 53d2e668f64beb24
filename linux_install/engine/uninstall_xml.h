// "uninstall.xml": the record of what an installed product put on the machine, kept in the
// product's uninstall directory, and the only memory of it. The installer writes it at the end
// of an install, rewrites it when it drops obsolete packages, and reads it to uninstall and to
// tell which packages the maker's products hold.
#pragma once

#include <memory>
#include <string>

#include "core/include/file/file.h"
#include "linux_install/engine/install_description.h"

namespace Common {
class XmlTag;
}
class InstallTransaction;
class PackageList;
class PackageManager;

// "/usr/lib/" + `brand_name` (null: empty) + "/" + the product's short name + "/uninstall",
// and ".pdb" after it for a pdb installer.
std::u16string GetUninstallDir(const char16_t* brand_name, const ProductInfoTexts& info);

// "uninstall.xml" of `directory` opened for reading and writing, or null when it does not exist
// or cannot be opened.
std::unique_ptr<rio_file> OpenUninstallXml(const std::u16string& directory);

// Makes `root` the whole record of `directory`: written to "uninstall.xml.tmp" beside it,
// flushed to disk and renamed over the record, so that the record is always either the old one
// or the new one. Throws FileError ("Cannot create output file: %s", "Cannot write output file:
// %s" with the record's path); the old record then stays as it was.
void WriteUninstallXml(const std::u16string& directory, const Common::XmlTag& root);

// Records the transaction in the record of `directory`, after sorting it into removal order.
// A new record is the transaction's XML form. An existing one is merged: a package new to it
// goes to its front, one of another version takes the old element's place, one of the same
// version keeps the old element; custom files it does not list are added at its end. A record
// that does not parse is left as it is (logged). Throws what WriteUninstallXml throws, and
// FileError when the record exists but cannot be opened.
void UpdateUninstallXml(InstallTransaction& transaction, const std::u16string& directory);

// Splits a record: the package elements of `packages` and of the packages of `manager` that
// they need (which nothing of them provides) move to the new element returned; the others stay
// in `root`, and so do its "reg-value" and "custom-file" elements, so that the record that stays
// still removes the uninstaller's files.
std::unique_ptr<Common::XmlTag> SplitUninstallDocument(Common::XmlTag& root,
                                                       const PackageList& packages,
                                                       const PackageManager& manager);

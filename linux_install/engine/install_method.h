// How the install transaction installs and removes packages and asks whether a capability is
// present: through rpm on package files, or through yum on names from the distribution's
// repositories. The transaction works only through InstallMethod.
#pragma once

#include <memory>
#include <string>

class Package;
class rpmProgress;

class InstallMethod {
public:
    virtual ~InstallMethod();

    // Installs one package. `progress` (may be null) receives the package's progress;
    // `skip_dependency_check` (may be null) asks, when set, to install without checking the
    // package's requirements. Throws TransactionError or YumError when the install fails,
    // InternalError for a package of the wrong kind.
    virtual void Install(Package& package, rpmProgress* progress,
                         const bool* skip_dependency_check) = 0;
    // Removes one installed package; throws TransactionError when that fails.
    virtual void Remove(Package& package) = 0;
    // Whether `capability` (a package name, a file or a library requirement) is present.
    virtual bool IsInstalled(const std::string& capability) = 0;

protected:
    // Prepares the method; each implementation's constructor calls it.
    virtual void Init() = 0;
};

// The method on rpm package files. The first one made in the process detects how rpm is used
// on this machine (the system's database or the product's private one); each one made then
// locates the private database where that is in use.
std::unique_ptr<InstallMethod> CreateInstallMethodRPM();

// The method on package names resolved by yum; it never removes anything.
std::unique_ptr<InstallMethod> CreateInstallMethodYUM();

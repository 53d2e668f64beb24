// The questions that the run asks about the edition of the product and the features chosen for
// it; the constant answers fix this build's edition.
#pragma once

class Installer;
class InstallTransaction;

// Whether the agent must be registered: not when the installed product's registration stays
// valid for this one.
bool NeedsRegistration(const Installer& installer);
// Whether the agent is registered locally instead: never.
bool WantsLocalRegistration(const InstallTransaction& transaction);
// Whether the edition stores the local web console's address with the link tool: never.
bool HasWebConsoleLink(const InstallTransaction& transaction);
// Whether the transaction holds the storage server ("StorageServer").
bool HasStorageServer(const InstallTransaction& transaction);
// The steps of the upgrade tool: "zvs" always, "qrsm" and "qms" never.
bool WantsZvsUpgradeStep(const InstallTransaction& transaction);
bool WantsQrsmUpgradeStep(const InstallTransaction& transaction);
bool WantsQmsUpgradeStep(const InstallTransaction& transaction);
// Whether the summary offers to open the web console: never.
bool ShowsWebConsoleButton(const InstallTransaction& transaction);
// Whether to tell the user to install the virtualization SDK by hand: the agent for
// virtualization servers ("Tollivane") is installed on a host that is not the platform.
bool NeedsVirtualizationSdkNote(const InstallTransaction& transaction);
// Whether that agent is installed on the platform with an SDK too old for it.
bool IsVirtualizationServerUnsupported(const InstallTransaction& transaction);

// The wizard's screen on which the user chooses the components (the features of
// "install.xml") to install.
#pragma once

class InstallMode;
class InstallTransaction;
class PackageSetManager;

// What the screen works on: the features in "install.xml" order, the transaction that receives
// the chosen ones and the install mode that decides which start checked.
struct ComponentSelectionContext {
    PackageSetManager& features;
    InstallTransaction& transaction;
    const InstallMode& install_mode;
};

// Wizard mode only. Lists every feature that is not a base feature with a checkbox: a single
// one starts checked, otherwise those available in this run up to level 100. F1 or F12 on a
// checkbox shows the feature's description. "Next >" adds the checked features to the
// transaction in list order and returns false (with none checked it asks for a choice and
// stays); "Cancel" returns true and leaves the window on the screen for the caller.
bool SelectComponentsScreen(const ComponentSelectionContext& context);
